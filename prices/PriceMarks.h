// The prices of a file's price column as it writes them: the marks of its
// numbers (--thousands, the decimal mark, settled by the file's own prices
// where a price could be read two ways) and its currency sign, which every
// price of the column carries or none does.
#ifndef QUORVANE_PRICES_PRICE_MARKS_H
#define QUORVANE_PRICES_PRICE_MARKS_H

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "prices/PriceNumber.h"
#include "prices/ReadOptions.h"

namespace quorvane::tool {

struct PriceMarks {
  PriceMarks(const std::string &sourceName, const ReadOptions &readOptions)
      : source(sourceName), options(readOptions) {}

  // Once the delimiter is known, before the first row.
  void Learn(char delimiter);
  // The price, as the nearest double to its text (NaN: missing), whose
  // nearest float is finite where it is: numbers first, as most fields are.
  double Read(std::string_view text, int64_t atLine) {
    if (plainNumbers && currencySign.empty()) {
      const std::optional<double> price = ParsePriceDouble(text);
      if (price && std::isfinite(static_cast<float>(*price))) {
        if (!currencyKnown) CheckCurrency({}, false, text, atLine);
        return *price;
      }
    }
    return ReadAnyText(text, atLine);
  }
  // At the end: a price that read two ways is taken only where the rest of
  // the file settled its mark.
  void Settle() const;

  const std::string &source;
  const ReadOptions &options;
  NumberMarks marks;
  std::string columnName;     // as messages name the price column
  bool atOnce = false;        // rows go out as they are read: a price read two ways cannot wait
  bool decimalComma = false;  // a price was read with a decimal comma

 private:
  struct PendingPrice {  // a price that may be read two ways until the rest of the file settles it
    int64_t line = 0;
    std::string text;
  };

  double ReadAnyText(std::string_view text, int64_t atLine);
  void CheckCurrency(std::string_view sign, bool before, std::string_view text, int64_t atLine);
  double ReadNumber(std::string_view text, std::string_view shown, int64_t atLine);
  double Finite(double value, std::string_view text, int64_t atLine) const;
  [[noreturn]] void FailTwoReadings(int64_t atLine, std::string_view text) const;
  [[noreturn]] void Fail(const char *kind, int64_t atLine, const std::string &message) const;

  bool plainNumbers = false;  // a comma-separated file without --thousands: a point is the decimal mark
  bool sawPoint = false, sawComma = false;
  PendingPrice pendingPoint, pendingComma;
  // The currency sign of the column's prices, from its first price (none: empty).
  bool currencyKnown = false;
  std::string currencySign;
  bool currencyBefore = false;
  int64_t currencyLine = 0;
};

}  // namespace quorvane::tool

#endif
