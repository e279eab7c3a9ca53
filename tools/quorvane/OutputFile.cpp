#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvane::tool {

namespace {

std::runtime_error SystemError(const std::string &what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  std::vector<char> name(path_.begin(), path_.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) throw SystemError("cannot create " + path_, errno);
  temporaryPath_ = name.data();
  // mkstemp makes the file private; the output gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    close(descriptor);
    unlink(temporaryPath_.c_str());
    throw SystemError("cannot write " + path_, error);
  }
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    unlink(temporaryPath_.c_str());
  }
}

void OutputFile::Commit() {
  std::FILE *stream = stream_;
  stream_ = nullptr;
  const bool written = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
  const int error = errno;
  if (std::fclose(stream) != 0 || !written) {
    unlink(temporaryPath_.c_str());
    throw SystemError("cannot write " + path_, written ? errno : error);
  }
  if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    const int renameError = errno;
    unlink(temporaryPath_.c_str());
    throw SystemError("cannot write " + path_, renameError);
  }
}

}  // namespace quorvane::tool
