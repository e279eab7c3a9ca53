/*
 * Builds the texts of the reader's messages: file bytes made printable and cut to length, counts
 * with their noun, and a source and line put in front.
 */
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  return shown;
}

std::string Quoted(std::string_view text) {
  // The cut comes before the escaping, so 40 bytes can show as 160 characters.
  return "\"" + Escaped(text.substr(0, 40)) + (text.size() > 40 ? "...\"" : "\"");
}

std::string Plural(size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string AtLine(const std::string &source, int64_t line, const std::string &message) {
  if (line <= 0) return source + ": " + message;
  return source + ":" + std::to_string(line) + ": " + message;
}

}  // namespace quorvane::tool
