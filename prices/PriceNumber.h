// Prices as CSV files write them, read into the nearest float.
#ifndef QUORVANE_TOOLS_PRICE_NUMBER_H
#define QUORVANE_TOOLS_PRICE_NUMBER_H

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::tool {

// An optional sign, digits with or without a decimal point, an optional
// exponent, and spaces or tabs around; or nan, inf, infinity in any case,
// with an optional sign. Rounded to the nearest double, and that to the
// nearest float (so that every reader of the text computes on one float),
// without regard to the locale. A value too small for a double becomes a
// zero of its sign; one too large for a float (whatever its size, even
// beyond a double), or any other text (an empty one too), gives nothing.
std::optional<float> ParsePrice(std::string_view text);
// ... the nearest double, where the text is a number of that form.
std::optional<double> ParsePriceDouble(std::string_view text);

// A price with a currency sign of the rules before or after its number
// ($12.50, -$3, 12,50 €): the sign, where it stood, and the number without it.
struct CurrencySplit {
  std::string_view sign;
  bool before = false;
  std::string number;
};
bool SplitCurrency(std::string_view text, CurrencySplit &split);

// The text is a number in that form, but too large for a float.
bool IsNumberTooLargeForFloat(std::string_view text);

// The text without the spaces or tabs around it.
std::string_view TrimBlanks(std::string_view text);

// A field's text without blanks: libcsv has taken them off unquoted fields,
// so only a quoted one may have them.
inline std::string_view WithoutBlanks(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t')) {
    return TrimBlanks(text);
  }
  return text;
}

// How a file marks the decimals and the thousands of its prices.
struct NumberMarks {
  std::string thousands;        // the grouping mark (--thousands), UTF-8; empty: none
  bool commaDelimited = false;  // a comma ends a field: only a quoted price can hold one
  bool decimalComma = false;    // --decimal-comma: a comma is the decimal mark
};

// What a price's text reads as, beyond the plain numbers ParsePrice takes.
enum class PriceKind {
  Number,
  NotNumber,
  TooLarge,
  Grouped,         // a number grouped in thousands (1,234.56, 1.234,56), and no --thousands
  AmbiguousPoint,  // 1.240: 1.24, or 1240 grouped; value: the first
  AmbiguousComma,  // 1,240: 1.24 with a decimal comma, or 1240 grouped; value: the first
  BadGroups,       // with --thousands, not a number grouped by it (groups of three)
};

struct PriceReading {
  PriceKind kind = PriceKind::NotNumber;
  double value = 0.0;         // the nearest double; its nearest float is finite where the text is
  bool decimalPoint = false;  // the text has a decimal point, which settles the file's mark
  bool decimalComma = false;  // ... a decimal comma
};

// Reads any price text (not a missing one) by the file's marks. With
// --thousands, groups after the first hold exactly three digits, and the
// decimal mark is the point when the grouping mark is a comma, the comma
// when it is a point, and either for the others.
PriceReading ReadPriceText(std::string_view text, const NumberMarks &marks);

// Whether a price of this file may read as AmbiguousPoint: its decimal
// mark may be a comma, and no grouping mark settles it.
bool PointsMayGroup(const NumberMarks &marks);

}  // namespace quorvane::tool

#endif
