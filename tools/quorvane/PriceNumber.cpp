#include "PriceNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorvane::tool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks around it, and without a plus sign, which
// from_chars does not take.
std::string_view Bare(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

bool IsNumberTooLargeForFloat(std::string_view text) {
  text = Bare(text);
  double wide = 0.0;
  const char *const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, wide, std::chars_format::general);
  return !text.empty() && stop == end && (error == std::errc::result_out_of_range || std::fabs(wide) >= 1.0) &&
         !ParsePrice(text).has_value();
}

std::optional<float> ParsePrice(std::string_view text) {
  text = Bare(text);
  if (text.empty()) return std::nullopt;

  const char *const end = text.data() + text.size();
  float value = 0.0f;
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (stop != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    double wide = 0.0;
    std::from_chars(text.data(), end, wide, std::chars_format::general);
    if (std::fabs(wide) >= 1.0) return std::nullopt;
    return text.front() == '-' ? -0.0f : 0.0f;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace quorvane::tool
