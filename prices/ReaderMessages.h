// How the price reader names what it found in a file: the error it throws,
// and text from the file shown in a message.
#ifndef QUORVANE_TOOLS_READER_MESSAGES_H
#define QUORVANE_TOOLS_READER_MESSAGES_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane::tool {

// Bad input: the message names the source, the line and, where it applies,
// the column and the flag that settles it; the kind is a stable name for the
// fault (not-a-date, ambiguous-number, ...), for callers that sort faults.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string &message, std::string kind = "input")
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string &kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

// Text from the input, with every byte that is not printable ASCII written as \xNN.
std::string Escaped(std::string_view text);

// ... in quotes, cut short after 40 bytes.
std::string Quoted(std::string_view text);

// "1 field", "3 fields".
std::string Plural(size_t count, const char *one, const char *many);

// "source:line: message"; without a line (0), "source: message".
std::string AtLine(const std::string &source, int64_t line, const std::string &message);

}  // namespace quorvane::tool

#endif
