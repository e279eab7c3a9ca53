// What the command reports when the system refuses it a read or a write: the
// name it was working on and the system's reason, in one wording everywhere.
#ifndef QUORVANE_TOOLS_SYSTEM_ERRORS_H
#define QUORVANE_TOOLS_SYSTEM_ERRORS_H

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "prices/ReaderMessages.h"

namespace quorvane::tool {

// The name an input goes by in messages: "<stdin>" for "-".
inline std::string InputName(const std::string &file) { return file == "-" ? "<stdin>" : file; }

// `error` defaults to errno as it stands at the call, before any message is
// put together (building a string may allocate, and an allocation may set
// errno).
inline InputError CannotRead(const std::string &source, int error = errno) {
  return InputError(source + ": cannot be read: " + std::strerror(error), "read");
}

inline std::runtime_error CannotWrite(const std::string &output, int error = errno) {
  return std::runtime_error("cannot write " + output + ": " + std::strerror(error));
}

}  // namespace quorvane::tool

#endif
