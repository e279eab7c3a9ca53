/*
 * Reads the texts of a price column as doubles and works out from them whether a point or a comma
 * marks the decimals. Learn has to come first, as it sets the marks from the options and the
 * delimiter. ReadAnyText deals with missing and infinite prices and currency signs and hands the
 * rest to ReadNumber. A text that reads two ways is taken for the time being and the first of each
 * kind is remembered; Settle, after the last price, fails if the others did not bear that reading
 * out.
 */
#include "prices/PriceMarks.h"

#include <limits>

#include "prices/PriceColumns.h"
#include "prices/ReaderMessages.h"
#include "prices/ThousandsMarks.h"

namespace quorvane::tool {

// Never returns. The switch in ReadNumber relies on this: its failing cases have no break and
// would otherwise run into the next one.
void PriceMarks::Fail(const char *kind, int64_t atLine, const std::string &message) const {
  throw InputError(AtLine(source, atLine, message), kind);
}

void PriceMarks::Learn(char delimiter) {
  marks.thousands = options.thousands;
  // A decimal point named by option sets the same flag as a comma-separated file.
  marks.commaDelimited = delimiter == ',' || options.decimalPoint;
  marks.decimalComma = options.decimalComma;
  if (options.decimalComma && marks.commaDelimited) {
    Fail("usage", 1, "--decimal-comma, but the file is comma-separated: a comma there ends a field");
  }
  plainNumbers = marks.thousands.empty() && marks.commaDelimited;
}

// A price that is no plain number: missing, infinite, with a currency sign,
// grouped, or with a decimal comma.
double PriceMarks::ReadAnyText(std::string_view text, int64_t atLine) {
  // A NaN in any spelling (-nan too) is a missing price.
  const std::optional<double> plain = ParsePriceDouble(text);
  // Tested before the currency, so an empty first row does not fix the column as one without a
  // sign.
  if (IsMissingPrice(text) || (plain && std::isnan(*plain))) {
    if (options.strict) {
      Fail("strict", atLine,
           columnName + ": " +
               (TrimBlanks(text).empty() ? std::string("the price is empty") : Quoted(text) + " is a missing price") +
               " (--strict)");
    }
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (plain && std::isinf(*plain)) {
    if (options.strict) {
      Fail("strict", atLine, columnName + ": " + Quoted(text) + " is not a finite price (--strict)");
    }
    return *plain;
  }
  CurrencySplit currency;
  const bool signed_ = SplitCurrency(text, currency);
  CheckCurrency(signed_ ? currency.sign : std::string_view(), currency.before, text, atLine);
  if (signed_) {
    const std::optional<double> number = ParsePriceDouble(currency.number);
    // A number may be finite as a double and still too large for a float, as 1e39 is; such a one
    // goes on to ReadNumber for its verdict.
    if (number && std::isfinite(static_cast<float>(*number))) return *number;
    return ReadNumber(currency.number, text, atLine);
  }
  return ReadNumber(text, text, atLine);
}

// Every price of the column carries the sign its first one does, or none
// does: a sign on some prices only is no column of one currency.
void PriceMarks::CheckCurrency(std::string_view sign, bool before, std::string_view text, int64_t atLine) {
  if (!currencyKnown) {
    currencyKnown = true;
    currencySign.assign(sign);
    currencyBefore = before;
    currencyLine = atLine;
    return;
  }
  // The side is compared only when there is a sign, as a price without one has no side.
  if (sign == currencySign && (sign.empty() || before == currencyBefore)) return;
  const std::string first = currencySign.empty() ? std::string("no currency sign")
                                                 : "the sign " + Quoted(currencySign) +
                                                       (currencyBefore ? " before" : " after") + " its number";
  Fail("currency", atLine,
       columnName + ": " + Quoted(text) +
           (sign.empty() ? " has no currency sign" : " has the currency sign " + Quoted(sign)) +
           ", but the column's first price (line " + std::to_string(currencyLine) + ") has " + first +
           ": a column of prices is in one currency, written one way");
}

// The price's number (its text without a currency sign), and the text as
// messages show it.
double PriceMarks::ReadNumber(std::string_view text, std::string_view shown, int64_t atLine) {
  const PriceReading reading = ReadPriceText(text, marks);
  // From here on the text serves the messages alone, which show the price as the file has it, sign
  // included.
  text = shown;
  switch (reading.kind) {
    case PriceKind::Number:
      sawPoint = sawPoint || reading.decimalPoint;
      if (reading.decimalComma) {
        sawComma = true;
        decimalComma = true;
      }
      return Finite(reading.value, text, atLine);
    case PriceKind::AmbiguousPoint:
      // Fails at once when the decimal mark is known to be a comma, or when atOnce is set and no
      // price has yet shown a decimal point. Otherwise the price waits for Settle.
      if (sawComma || marks.decimalComma || (atOnce && !sawPoint)) FailTwoReadings(atLine, text);
      if (pendingPoint.line == 0) pendingPoint = {atLine, std::string(text)};
      return Finite(reading.value, text, atLine);
    case PriceKind::AmbiguousComma:
      if (!marks.decimalComma) {
        if (sawPoint || (atOnce && !sawComma)) FailTwoReadings(atLine, text);
        if (pendingComma.line == 0) pendingComma = {atLine, std::string(text)};
      }
      // Set even while the price is still waiting; if the comma proves to be no decimal mark,
      // Settle fails.
      decimalComma = true;
      return Finite(reading.value, text, atLine);
    case PriceKind::Grouped:
      Fail("ambiguous-number", atLine,
           columnName + ": " + Quoted(text) +
               " could be read two ways: a number grouped in thousands is read only with its grouping "
               "mark named, as --thousands , or --thousands . (or ', space, nnbsp)");
    case PriceKind::BadGroups:
      Fail("not-a-number", atLine,
           columnName + ": " + Quoted(text) + " is not a number grouped by --thousands " +
               ThousandsNameOf(marks.thousands) + " (a digit, then groups of exactly three digits)");
    case PriceKind::TooLarge:
      Fail("not-a-number", atLine, columnName + ": " + Quoted(text) + " is too large for a float");
    case PriceKind::NotNumber: break;
  }
  Fail("not-a-number", atLine, columnName + ": " + Quoted(text) + " is not a number");
}

// An infinite value passes through unless --strict is on.
double PriceMarks::Finite(double value, std::string_view text, int64_t atLine) const {
  if (options.strict && std::isinf(value)) {
    Fail("strict", atLine, columnName + ": " + Quoted(text) + " is not a finite price (--strict)");
  }
  return value;
}

// Naming the grouping mark also answers which mark is the decimal one, so --thousands resolves
// both cases.
void PriceMarks::FailTwoReadings(int64_t atLine, std::string_view text) const {
  const bool point = text.find('.') != std::string_view::npos;
  Fail("ambiguous-number", atLine,
       columnName + ": " + Quoted(text) + " could be read two ways: " +
           (point ? "a decimal point, or a point grouping thousands; say which with --thousands . "
                    "(a grouping point) or --thousands , (a decimal point)"
                  : "a decimal comma, or a comma grouping thousands; say which with --thousands , "
                    "(a grouping comma) or --thousands . (a decimal comma)"));
}

// At the end: a price that read two ways is taken only where the rest of
// the file settled its mark.
void PriceMarks::Settle() const {
  // One clear decimal point bears the waiting price out, but a decimal comma anywhere, even after
  // it, undoes that.
  const bool pointFails = pendingPoint.line != 0 && !(sawPoint && !sawComma && !marks.decimalComma);
  const bool commaFails = pendingComma.line != 0 && !marks.decimalComma && !(sawComma && !sawPoint);
  if (pointFails && (!commaFails || pendingPoint.line <= pendingComma.line)) {
    FailTwoReadings(pendingPoint.line, pendingPoint.text);
  }
  if (commaFails) FailTwoReadings(pendingComma.line, pendingComma.text);
}

}  // namespace quorvane::tool
