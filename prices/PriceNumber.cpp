/*
 * Turns the text of a price into a double or float, or into a PriceReading that tells why it is
 * not one plain number. ReadPriceText takes the widest range: it hands the text to
 * ReadWithThousands when a grouping mark is set, and otherwise counts commas and points to tell
 * decimals, grouped numbers and texts with two readings apart. What is not refused by then goes to
 * ParsePriceDouble, whose from_chars needs a point as decimal mark and no grouping. SplitCurrency
 * stands apart and leaves a number's text for its caller to read. Nothing is kept between calls.
 */
#include "prices/PriceNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "prices/PriceFileRules.h"

namespace quorvane::tool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks around it, and without a plus sign, which
// from_chars does not take.
std::string_view Bare(std::string_view text) {
  text = TrimBlanks(text);
  // A plus before a second sign stays, so that from_chars refuses +-5 instead of reading it as -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

// For text that from_chars has read as a number out of range: whether its
// magnitude is at least 1 (too large) rather than below 1 (too small). The
// decimal exponent of its leading digit decides, worked out from the digits
// and the exponent without converting anything, so that no size of number
// (a 310-digit integer, 1e99999999999) is mistaken for the other kind.
bool MagnitudeAtLeastOne(std::string_view text) {
  // A 1 with 309 zeros has 310 integer digits: order is 309, so true. 0.001e-400 has two zeros
  // after the point: order is -3, the sum -403, so false.
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  int64_t order = 0;  // the decimal exponent of the leading nonzero digit, before the exponent part
  bool seenNonzero = false;
  int64_t integerDigits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (text[i] != '0') seenNonzero = true;
    if (seenNonzero) ++integerDigits;
  }
  if (seenNonzero) {
    order = integerDigits - 1;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    int64_t zeros = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (!seenNonzero) {
        if (text[i] == '0') {
          ++zeros;
        } else {
          seenNonzero = true;
          order = -zeros - 1;
        }
      }
    }
  }
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    constexpr int64_t kSaturated = int64_t{1} << 40;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // The exponent stops growing once it reaches 2^40, so a long run of digits cannot overflow;
      // the loop still walks over the rest of them.
      if (exponent < kSaturated) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return order + exponent >= 0;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsNumberTooLargeForFloat(std::string_view text) {
  text = Bare(text);
  if (text.empty()) return false;
  const char *const end = text.data() + text.size();
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars moves stop past the whole number even when it is out of range, so anything left
  // over means the text is not a number.
  if (stop != end) return false;
  if (error == std::errc::result_out_of_range) return MagnitudeAtLeastOne(text);
  // 1e39 is a finite double but an infinite float, so true; the text inf is infinite as a double
  // already, so false.
  return error == std::errc() && !std::isinf(value) && std::isinf(static_cast<float>(value));
}

std::optional<double> ParsePriceDouble(std::string_view text) {
  text = Bare(text);
  if (text.empty()) return std::nullopt;

  const char *const end = text.data() + text.size();
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (stop != end) return std::nullopt;
  // from_chars gives one error for both ends of the range and leaves value as it was, so the text
  // has to tell them apart: 1e400 gives nothing, -1e-400 gives -0.0.
  if (error == std::errc::result_out_of_range) {
    if (MagnitudeAtLeastOne(text)) return std::nullopt;
    return text.front() == '-' ? -0.0 : 0.0;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::optional<float> ParsePrice(std::string_view text) {
  const std::optional<double> value = ParsePriceDouble(text);
  if (!value) return std::nullopt;
  // The nearest float to the nearest double: what a reader of the double
  // (pandas, numpy) computes on too. A double beyond the floats is too large.
  const auto price = static_cast<float>(*value);
  // An infinity that the text itself wrote passes; only one made by the narrowing is refused.
  if (std::isinf(price) && !std::isinf(*value)) return std::nullopt;
  return price;
}

bool SplitCurrency(std::string_view text, CurrencySplit &split) {
  text = TrimBlanks(text);
  std::string_view sign;
  size_t at = 0;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) at = 1;
  // The first entry that fits ends the search, so a sign that begins with another one must be
  // listed ahead of it.
  for (std::string_view known : rules::kCurrencySigns) {
    if (text.substr(at, known.size()) == known) {
      sign = known;
      split.before = true;
      split.number.assign(text.substr(0, at));
      split.number.append(TrimBlanks(text.substr(at + known.size())));
      break;
    }
    if (text.size() > known.size() && text.substr(text.size() - known.size()) == known) {
      sign = known;
      split.before = false;
      split.number.assign(TrimBlanks(text.substr(0, text.size() - known.size())));
      break;
    }
  }
  if (sign.empty()) return false;
  split.sign = sign;
  // One sign of the number: -$5 or $-5, never -$-5.
  const std::string_view rest = std::string_view(split.number).substr(at);
  // For -$-5 the number is --5, and rest, from index 1, starts with the second minus. For $-5 at
  // is 0 and the test is passed over.
  if (at > 0 && !rest.empty() && (rest.front() == '-' || rest.front() == '+')) return false;
  return !split.number.empty();
}

namespace {

// Counts the digits from `at` on; 0 at the end of the text, so callers need not check the bounds
// first.
size_t Digits(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - at;
}

// Digits grouped in thousands by `mark` (at least once), then optionally the
// decimal mark and digits: 1,234 1,234,567.5 1.234,56.
bool IsGrouped(std::string_view body, std::string_view mark, char decimal) {
  size_t at = Digits(body, 0);
  if (at < 1 || at > 3) return false;
  bool grouped = false;
  while (body.substr(at, mark.size()) == mark) {
    at += mark.size();
    if (Digits(body, at) != 3) return false;
    at += 3;
    grouped = true;
  }
  if (!grouped) return false;
  // In 1,234.5 the group ends at 5, on the point, and 1 + 1 more reaches 7, the end. A decimal
  // mark without digits after it passes too.
  if (at < body.size() && body[at] == decimal) at += 1 + Digits(body, at + 1);
  return at == body.size();
}

// A grouped number in any of the marks --thousands takes.
bool LooksGrouped(std::string_view body) {
  for (const rules::ThousandsMark &mark : rules::kThousandsMarks) {
    for (char decimal : {'.', ','}) {
      // One character cannot group and mark the decimals in the same number.
      if (mark.mark.size() == 1 && mark.mark[0] == decimal) continue;
      if (IsGrouped(body, mark.mark, decimal)) return true;
    }
  }
  return false;
}

// One to three digits, the mark, three digits: 1.240, 12,500.
bool ThreeAfterMark(std::string_view body, char mark) {
  const size_t head = Digits(body, 0);
  // The exact length leaves no room for a fourth digit or an exponent, and it is tested before
  // body[head], which keeps that index in range.
  return head >= 1 && head <= 3 && body.size() == head + 4 && body[head] == mark && Digits(body, head + 1) == 3;
}

std::string_view Unsigned(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

// `kind` is what a readable text gets. ParsePrice decides, since it refuses what overflows a
// float, but the value kept is the double.
PriceReading Parsed(std::string_view text, PriceKind kind) {
  PriceReading reading;
  if (!ParsePrice(text)) {
    reading.kind = IsNumberTooLargeForFloat(text) ? PriceKind::TooLarge : PriceKind::NotNumber;
    return reading;
  }
  reading.kind = kind;
  reading.value = *ParsePriceDouble(text);
  return reading;
}

// With --thousands: the marks taken out (the groups checked), the decimal
// mark made a point.
PriceReading ReadWithThousands(std::string_view text, const NumberMarks &marks) {
  const std::string_view mark = marks.thousands;
  const bool commaGroups = mark == ",", pointGroups = mark == ".";
  std::string plain;
  size_t at = 0;
  // The number is rebuilt in `plain` without its marks: grouped by commas, -1,234,567.5 becomes
  // -1234567.5.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) plain += text[at++];
  const size_t head = Digits(text, at);
  plain.append(text.substr(at, head));
  at += head;
  bool grouped = false;
  while (head > 0 && text.substr(at, mark.size()) == mark) {
    at += mark.size();
    // 1234,567 and 1,23 and 1,2345 all fail here when the comma groups.
    if (head > 3 || Digits(text, at) != 3) {
      PriceReading bad;
      bad.kind = PriceKind::BadGroups;
      return bad;
    }
    plain.append(text.substr(at, 3));
    at += 3;
    grouped = true;
  }
  PriceReading reading;
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    const char decimal = text[at];
    // The loop above has taken any grouping mark that follows digits, so this refuses one with no
    // digit before it, as ,5 with a comma.
    const bool allowed = decimal == '.' ? !pointGroups : !commaGroups;
    if (!allowed) {
      reading.kind = PriceKind::BadGroups;
      return reading;
    }
    plain += '.';
    ++at;
    reading.decimalPoint = decimal == '.';
    reading.decimalComma = decimal == ',';
  }
  plain.append(text.substr(at));
  const PriceReading parsed = Parsed(plain, PriceKind::Number);
  if (parsed.kind != PriceKind::Number) {
    // Once the grouping mark stands anywhere in the text, a failure is put down to the groups;
    // without it the kind from Parsed stands.
    reading.kind = grouped || text.find(mark) != std::string_view::npos ? PriceKind::BadGroups : parsed.kind;
    return reading;
  }
  reading.kind = PriceKind::Number;
  reading.value = parsed.value;
  return reading;
}

}  // namespace

bool PointsMayGroup(const NumberMarks &marks) {
  return marks.thousands.empty() && (!marks.commaDelimited || marks.decimalComma);
}

PriceReading ReadPriceText(std::string_view text, const NumberMarks &marks) {
  text = TrimBlanks(text);
  if (!marks.thousands.empty()) return ReadWithThousands(text, marks);
  const std::string_view body = Unsigned(text);
  size_t commas = 0, points = 0;
  for (char c : body) {
    commas += c == ',';
    points += c == '.';
  }
  PriceReading reading;
  // Two marks cannot both be the decimal mark, and in a comma-delimited file without
  // --decimal-comma a lone comma is not one either: there 1,240 is Grouped and 12,5 NotNumber.
  if (commas + points >= 2 || (commas == 1 && marks.commaDelimited && !marks.decimalComma)) {
    reading.kind = LooksGrouped(body) ? PriceKind::Grouped : PriceKind::NotNumber;
    if (reading.kind == PriceKind::NotNumber && IsNumberTooLargeForFloat(text)) reading.kind = PriceKind::TooLarge;
    return reading;
  }
  if (commas == 1 && !ThreeAfterMark(body, ',') && LooksGrouped(body)) {  // 1 234,5
    reading.kind = PriceKind::Grouped;
    return reading;
  }
  if (commas == 1) {
    std::string withPoint(text);
    withPoint[withPoint.find(',')] = '.';
    // Without --decimal-comma 1,240 gives 1.24 as AmbiguousComma; with it, 1.24 as Number.
    const bool ambiguous = !marks.decimalComma && ThreeAfterMark(body, ',');
    reading = Parsed(withPoint, ambiguous ? PriceKind::AmbiguousComma : PriceKind::Number);
    // An ambiguous price leaves the flag false: it needs settling itself, so it must not settle
    // the file's mark.
    reading.decimalComma = reading.kind == PriceKind::Number;
    return reading;
  }
  if (!ThreeAfterMark(body, '.') && LooksGrouped(body)) {  // 1.234.567, 1'234.5, 1 234
    reading.kind = PriceKind::Grouped;
    return reading;
  }
  // Where points cannot group, 1.240 is plainly 1.24 and sets decimalPoint.
  const bool ambiguous = points == 1 && PointsMayGroup(marks) && ThreeAfterMark(body, '.');
  reading = Parsed(text, ambiguous ? PriceKind::AmbiguousPoint : PriceKind::Number);
  reading.decimalPoint = points == 1 && reading.kind == PriceKind::Number;
  return reading;
}

}  // namespace quorvane::tool
