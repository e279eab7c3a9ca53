#include "PriceTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "HeaderColumns.h"
#include "PriceDates.h"
#include "PriceFileRules.h"
#include "PriceNumber.h"
#include "SourceDecoder.h"
#include "SystemErrors.h"

namespace quorvane::tool {

namespace {

// The name --thousands knows a grouping mark by.
std::string ThousandsName(std::string_view mark) {
  for (const rules::ThousandsMark &known : rules::kThousandsMarks) {
    if (known.mark == mark) return std::string(known.name);
  }
  return std::string(mark);
}

// The order of one series' dates so far.
struct SeriesOrder {
  bool any = false;
  int64_t last = 0, lastLine = 0;
  std::string lastText;       // kept with --follow only, for its message
  int direction = 0;          // 1 rising, -1 falling, 0 not yet known
  int64_t directionLine = 0;  // the row that showed it
  int64_t disorderLine = 0, disorderBefore = 0, disorderTime = 0, disorderPrevious = 0;
};

// A price that may be read two ways until the rest of the file settles it.
struct PendingPrice {
  int64_t line = 0;
  std::string text;
};

}  // namespace

struct PriceTableReader::State {
  State(std::string sourceName, ReadOptions readOptions, RowConsumer *rowConsumer)
      : source(std::move(sourceName)),
        options(std::move(readOptions)),
        consumer(rowConsumer),
        fields(source, options.delimiter, [this](const CsvRow &row) { Row(row); }, options.skipRows),
        decoder(source, [this](std::string_view text) { fields.Text(text); }),
        dates(options.dateFormat) {}

  std::string source;
  ReadOptions options;
  RowConsumer *consumer;            // takes the rows instead of the table
  CsvFieldReader fields;
  SourceDecoder decoder;
  PriceTable table;
  bool columnsGiven = false;        // to the consumer
  std::vector<std::string_view> labelFields;  // the row's, for the consumer
  std::string priceColumnName;      // as messages name it
  uint64_t rowsRead = 0;

  enum class Phase { Header, ChooseColumn, FirstData, Data } phase = Phase::Header;
  std::vector<std::string> firstSymbols;  // each series' own, symbolColumns.size() a series

  // The prices' marks, and what the file's prices have shown of them.
  NumberMarks marks;
  bool plainNumbers = false;  // a comma-separated file without --thousands: a point is the decimal mark
  bool sawPoint = false, sawComma = false;
  PendingPrice pendingPoint, pendingComma;
  // The currency sign of the column's prices, from its first price (none: empty).
  bool currencyKnown = false;
  std::string currencySign;
  bool currencyBefore = false;
  int64_t currencyLine = 0;

  // The dates, and their order.
  DateColumn dates;
  std::unordered_map<std::string, uint32_t> groupOf;
  std::vector<std::string> groupNames;
  std::vector<SeriesOrder> order;
  // While slashed dates read two ways: the order and the times by the other
  // reading, from the first row that reads two ways.
  bool twoWays = false;
  int64_t twoWaysLine = 0;
  std::string twoWaysText;
  size_t twoWaysFromRow = 0;
  std::vector<SeriesOrder> otherOrder;
  std::vector<int64_t> otherTimes;
  std::vector<int64_t> lines;  // each row's date line, to name rows that --sort finds repeated
  bool keepTimes = consumer == nullptr && (options.keepTimes || options.sort);
  HeaderColumns headerColumns{source, options, dates, marks};

  const ColumnRoles &roles = headerColumns.roles();

  [[noreturn]] void Fail(const char *kind, int64_t atLine, const std::string &message) const {
    throw InputError(AtLine(source, atLine, message), kind);
  }

  std::string Column(size_t column) const { return headerColumns.Column(column); }

  void Row(const CsvRow &row) {
    switch (phase) {
      case Phase::Header:
        ReadHeader(row);
        break;
      case Phase::ChooseColumn:
        headerColumns.ChoosePriceFromFirstRow(row);
        [[fallthrough]];
      case Phase::FirstData:
        phase = Phase::Data;
        ChooseLabels(&row);
        ReadRow(row);
        break;
      case Phase::Data:
        ReadRow(row);
        break;
    }
  }

  void LearnMarks() {
    table.delimiter = fields.delimiter();
    marks.thousands = options.thousands;
    marks.commaDelimited = table.delimiter == ',' || options.decimalPoint;
    marks.decimalComma = options.decimalComma;
    if (options.decimalComma && marks.commaDelimited) {
      Fail("usage", 1, "--decimal-comma, but the file is comma-separated: a comma there ends a field");
    }
    plainNumbers = marks.thousands.empty() && marks.commaDelimited;
  }

  void ReadHeader(const CsvRow &row) {
    LearnMarks();
    switch (headerColumns.ReadFirstRow(row)) {
      case HeaderColumns::FirstRow::Data:
        TakeLabels();
        phase = Phase::Data;
        ReadRow(row);
        return;
      case HeaderColumns::FirstRow::PriceNamed:
        table.hasHeader = true;
        phase = Phase::FirstData;
        return;
      case HeaderColumns::FirstRow::PriceNotNamed:
        table.hasHeader = true;
        phase = Phase::ChooseColumn;
        return;
    }
  }

  void ChooseLabels(const CsvRow *first) {
    headerColumns.ChooseLabels(first);
    TakeLabels();
  }

  // The label columns' names, the price's and the date column, into the table.
  void TakeLabels() {
    table.labelNames = roles.labelNames;
    table.priceName = roles.priceName;
    table.dateColumn = roles.dateColumn;
    if (roles.dateColumn != kNoColumn) table.dateName = ColumnNameOf(roles.header, roles.dateColumn);
  }

  static std::string ColumnNameOf(const std::vector<std::string> &header, size_t column) {
    return column < header.size() ? header[column] : "column " + std::to_string(column + 1);
  }

  // Every data row, the first one too, is read here.
  void ReadRow(const CsvRow &row) {
    const size_t count = row.size();
    if (count > roles.fieldLimit) FailOnTooManyFields(row);
    if (rowsRead >= options.maxRows) {
      Fail("limit", row.LineOf(0), "more than " + std::to_string(options.maxRows) + " rows: the most a table holds");
    }
    if ((rowsRead & 4095) == 0 && consumer == nullptr && TableBytes() > options.maxTableBytes) {
      Fail("limit", row.LineOf(0), "the rows take more than " + std::to_string(options.maxTableBytes) + " bytes after " +
                              Plural(rowsRead, "row", "rows") + ": the most a table holds");
    }
    if (count <= roles.priceColumn || (roles.byColumn != kNoColumn && count <= roles.byColumn)) {
      const size_t needed = std::max(roles.priceColumn, roles.byColumn == kNoColumn ? 0 : roles.byColumn);
      Fail("field-count", row.LineOf(0), "has " + Plural(count, "field", "fields") + ", but " +
                              (needed == roles.priceColumn ? "the price is " : "the --by column is ") + Column(needed));
    }
    const double value = PriceOf(row.Field(roles.priceColumn), row.LineOf(roles.priceColumn));
    const auto price = static_cast<float>(value);  // finite where the value is: PriceOf refuses the rest
    uint32_t group = 0;
    bool firstOfGroup = rowsRead == 0;
    if (roles.byColumn != kNoColumn) {
      const std::string_view symbol = TrimBlanks(row.Field(roles.byColumn));
      const auto [entry, added] = groupOf.try_emplace(std::string(symbol), table.groupCount);
      if (added) {
        ++table.groupCount;
        groupNames.emplace_back(symbol);
      }
      group = entry->second;
      firstOfGroup = added;
      if (consumer == nullptr) table.groups.push_back(group);
    }
    CheckSymbols(row, group, firstOfGroup);
    if (roles.dateColumn != kNoColumn) ReadDate(row, group);
    ++rowsRead;
    if (consumer != nullptr) {
      GiveRow(row, price, group);
      return;
    }
    table.prices.push_back(price);
    if (options.keepValues) table.values.push_back(value);
    for (size_t column : roles.labelColumns) {
      table.labels.Append(column < count ? row.Field(column) : std::string_view());
    }
  }

  // The bytes the table's rows take so far, as its vectors hold them.
  uint64_t TableBytes() const {
    return table.prices.capacity() * sizeof(float) + table.values.capacity() * sizeof(double) +
           table.times.capacity() * sizeof(int64_t) +
           table.groups.capacity() * sizeof(uint32_t) + lines.capacity() * sizeof(int64_t) +
           otherTimes.capacity() * sizeof(int64_t) + table.labels.bytes();
  }

  // Every column named like a symbol holds one symbol in a series: two in
  // one would be two instruments' prices computed as one series.
  void CheckSymbols(const CsvRow &row, uint32_t group, bool firstOfGroup) {
    if (roles.symbolColumns.empty()) return;
    const size_t first = static_cast<size_t>(group) * roles.symbolColumns.size();
    if (firstOfGroup) firstSymbols.resize(first + roles.symbolColumns.size());
    for (size_t k = 0; k < roles.symbolColumns.size(); ++k) {
      const size_t column = roles.symbolColumns[k];
      if (column >= row.size()) continue;
      const std::string_view symbol = TrimBlanks(row.Field(column));
      std::string &known = firstSymbols[first + k];
      if (firstOfGroup) {
        known.assign(symbol);
      } else if (symbol != known) {
        if (roles.byColumn == kNoColumn) {
          Fail("symbols", row.LineOf(column), Column(column) + " holds more than one symbol (" + Quoted(known) + ", then " +
                                       Quoted(symbol) + "): compute each symbol's series on its own with --by " +
                                       Escaped(roles.header[column]));
        }
        Fail("symbols", row.LineOf(column), Column(column) + " holds more than one symbol" + InSeries(group) + " (" +
                                     Quoted(known) + ", then " + Quoted(symbol) +
                                     "): each --by series must be one instrument; --by " +
                                     Escaped(roles.header[column]) + " if it names them");
      }
    }
  }

  [[noreturn]] void FailOnTooManyFields(const CsvRow &row) const {
    Fail("field-count", row.LineOf(roles.fieldLimit), "column " + std::to_string(roles.fieldLimit + 1) + ": has " +
                                     Plural(row.size(), "field", "fields") + ", but " +
                                     (roles.header.empty() ? "the first row has " : "the header has ") +
                                     std::to_string(roles.fieldLimit) +
                                     ": quote a field that holds the delimiter, and read numbers grouped in "
                                     "thousands (1,000.25) quoted, with --thousands" +
                                     (rowsRead == 0 && !roles.header.empty()
                                          ? "; if this line names the columns, skip the lines above it with "
                                            "--skip-rows " + std::to_string(row.LineOf(0) - 1)
                                          : std::string()));
  }

  // The price as the nearest double to its text, whose nearest float the
  // library takes.
  double PriceOf(std::string_view text, int64_t atLine) {
    // Numbers first: they are what most fields hold.
    if (plainNumbers && currencySign.empty()) {
      const std::optional<double> price = ParsePriceDouble(text);
      if (price && std::isfinite(static_cast<float>(*price))) {
        if (!currencyKnown) CheckCurrency({}, false, text, atLine);
        return *price;
      }
    }
    return PriceOfAnyText(text, atLine);
  }

  double PriceOfAnyText(std::string_view text, int64_t atLine) {
    // A NaN in any spelling (-nan too) is a missing price.
    const std::optional<double> plain = ParsePriceDouble(text);
    if (IsMissingPrice(text) || (plain && std::isnan(*plain))) {
      if (options.strict) {
        Fail("strict", atLine, Column(roles.priceColumn) + ": " +
                         (TrimBlanks(text).empty() ? std::string("the price is empty")
                                                   : Quoted(text) + " is a missing price") +
                         " (--strict)");
      }
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (plain && std::isinf(*plain)) {
      if (options.strict) {
        Fail("strict", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " is not a finite price (--strict)");
      }
      return *plain;
    }
    CurrencySplit currency;
    const bool signed_ = SplitCurrency(text, currency);
    CheckCurrency(signed_ ? currency.sign : std::string_view(), currency.before, text, atLine);
    if (signed_) {
      const std::optional<double> number = ParsePriceDouble(currency.number);
      if (number && std::isfinite(static_cast<float>(*number))) return *number;
      return PriceOfNumber(currency.number, text, atLine);
    }
    return PriceOfNumber(text, text, atLine);
  }

  // Every price of the column carries the sign its first one does, or none
  // does: a sign on some prices only is no column of one currency.
  void CheckCurrency(std::string_view sign, bool before, std::string_view text, int64_t atLine) {
    if (!currencyKnown) {
      currencyKnown = true;
      currencySign.assign(sign);
      currencyBefore = before;
      currencyLine = atLine;
      return;
    }
    if (sign == currencySign && (sign.empty() || before == currencyBefore)) return;
    const std::string first = currencySign.empty() ? std::string("no currency sign")
                                                   : "the sign " + Quoted(currencySign) + (currencyBefore ? " before" : " after") + " its number";
    Fail("currency", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + (sign.empty() ? " has no currency sign" : " has the currency sign " + Quoted(sign)) +
                     ", but the column's first price (line " + std::to_string(currencyLine) + ") has " + first +
                     ": a column of prices is in one currency, written one way");
  }

  // The price's number (its text without a currency sign), and the text as
  // messages show it.
  double PriceOfNumber(std::string_view text, std::string_view shown, int64_t atLine) {
    const PriceReading reading = ReadPriceText(text, marks);
    text = shown;
    switch (reading.kind) {
      case PriceKind::Number:
        sawPoint = sawPoint || reading.decimalPoint;
        if (reading.decimalComma) {
          sawComma = true;
          table.decimalComma = true;
        }
        return Finite(reading.value, text, atLine);
      case PriceKind::AmbiguousPoint:
        if (sawComma || marks.decimalComma || (consumer != nullptr && !sawPoint)) FailTwoReadings(atLine, text);
        if (pendingPoint.line == 0) pendingPoint = {atLine, std::string(text)};
        return Finite(reading.value, text, atLine);
      case PriceKind::AmbiguousComma:
        if (!marks.decimalComma) {
          if (sawPoint || (consumer != nullptr && !sawComma)) FailTwoReadings(atLine, text);
          if (pendingComma.line == 0) pendingComma = {atLine, std::string(text)};
        }
        table.decimalComma = true;
        return Finite(reading.value, text, atLine);
      case PriceKind::Grouped:
        Fail("ambiguous-number", atLine, Column(roles.priceColumn) + ": " + Quoted(text) +
                         " could be read two ways: a number grouped in thousands is read only with its grouping "
                         "mark named, as --thousands , or --thousands . (or ', space, nnbsp)");
      case PriceKind::BadGroups:
        Fail("not-a-number", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " is not a number grouped by --thousands " +
                         ThousandsName(marks.thousands) + " (a digit, then groups of exactly three digits)");
      case PriceKind::TooLarge:
        Fail("not-a-number", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " is too large for a float");
      case PriceKind::NotNumber:
        break;
    }
    Fail("not-a-number", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " is not a number");
  }

  double Finite(double value, std::string_view text, int64_t atLine) const {
    if (options.strict && std::isinf(value)) {
      Fail("strict", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " is not a finite price (--strict)");
    }
    return value;
  }

  [[noreturn]] void FailTwoReadings(int64_t atLine, std::string_view text) const {
    const bool point = text.find('.') != std::string_view::npos;
    Fail("ambiguous-number", atLine, Column(roles.priceColumn) + ": " + Quoted(text) + " could be read two ways: " +
                     (point ? "a decimal point, or a point grouping thousands; say which with --thousands . "
                              "(a grouping point) or --thousands , (a decimal point)"
                            : "a decimal comma, or a comma grouping thousands; say which with --thousands , "
                              "(a grouping comma) or --thousands . (a decimal comma)"));
  }

  // At the end: a price that read two ways is taken only where the rest of
  // the file settled its mark.
  void SettlePendingPrices() const {
    const bool pointFails = pendingPoint.line != 0 && !(sawPoint && !sawComma && !marks.decimalComma);
    const bool commaFails = pendingComma.line != 0 && !marks.decimalComma && !(sawComma && !sawPoint);
    if (pointFails && (!commaFails || pendingPoint.line <= pendingComma.line)) {
      FailTwoReadings(pendingPoint.line, pendingPoint.text);
    }
    if (commaFails) FailTwoReadings(pendingComma.line, pendingComma.text);
  }

  void ReadDate(const CsvRow &row, uint32_t group) {
    const size_t count = row.size();
    const std::string_view text =
        roles.dateColumn < count ? WithoutBlanks(row.Field(roles.dateColumn)) : std::string_view();
    const int64_t line = roles.dateColumn < count ? row.LineOf(roles.dateColumn) : row.LineOf(0);
    int64_t time = 0, other = 0;  // nanoseconds
    const DateColumn::Reading reading = dates.Read(text, time, other);
    if (reading == DateColumn::Reading::NotDate) {
      Fail("not-a-date", line, Column(roles.dateColumn) + ": " + Quoted(text) + " is not a date, as the column's first one " +
                     Quoted(roles.firstDate) + " is: name the form of its dates with --date-format");
    }
    // The most rows of all: a date after the last one of a rising series.
    if (reading == DateColumn::Reading::Date && roles.timeColumn == kNoColumn && !twoWays && group < order.size()) {
      SeriesOrder &series = order[group];
      if (series.direction > 0 && time > series.last && !options.refuseFallingDates && !options.sort) {
        series.last = time;
        series.lastLine = line;
        if (keepTimes) table.times.push_back(time);
        return;
      }
    }
    if (reading != DateColumn::Reading::TwoWays) other = time;
    if (roles.timeColumn != kNoColumn) {
      const std::string_view clock =
          roles.timeColumn < count ? WithoutBlanks(row.Field(roles.timeColumn)) : std::string_view();
      int64_t nanos = 0;
      if (!ReadTimeOfDay(clock, nanos)) {
        Fail("not-a-date", roles.timeColumn < count ? row.LineOf(roles.timeColumn) : line,
             Column(roles.timeColumn) + ": " + Quoted(clock) + " is not a time of day (HH:MM or HH:MM:SS)");
      }
      time += nanos;
      other += nanos;
      table.timesHaveClock = true;
    }
    if (group >= order.size()) order.resize(group + 1);
    if (reading == DateColumn::Reading::TwoWays && !twoWays) {
      if (options.refuseFallingDates) FailTwoWays(line, text);
      twoWays = true;
      twoWaysLine = line;
      twoWaysText.assign(text);
      twoWaysFromRow = rowsRead;
      otherOrder = order;
    }
    if (twoWays && group >= otherOrder.size()) otherOrder.resize(group + 1);
    CheckOrder(order[group], time, line, group, text);
    if (twoWays) CheckOrder(otherOrder[group], other, line, group, text);
    if (keepTimes) {
      table.times.push_back(time);
      if (twoWays) otherTimes.push_back(other);
      if (options.sort) lines.push_back(line);
    }
    if (reading == DateColumn::Reading::Settled && twoWays) Settle();
  }

  // The slashed dates read one way now: the readings by the other form, if
  // that is the one that stays, replace the first form's.
  void Settle() {
    twoWays = false;
    if (dates.settledOnOther()) {
      order.swap(otherOrder);
      if (keepTimes) {
        std::copy(otherTimes.begin(), otherTimes.end(), table.times.begin() + static_cast<ptrdiff_t>(twoWaysFromRow));
      }
    }
    otherTimes.clear();
    otherOrder.clear();
    for (uint32_t g = 0; g < order.size(); ++g) {
      if (order[g].disorderLine != 0 && !options.sort) FailOnDisorder(order[g], g);
    }
  }

  [[noreturn]] void FailTwoWays(int64_t line, std::string_view text) const {
    Fail("ambiguous-date", line, Column(roles.dateColumn) + ": " + Quoted(text) + " could be read two ways (" + dates.twoWaysForms() +
                   "), and no date of the column settles which: name the form with --date-format");
  }

  std::string InSeries(uint32_t group) const {
    return roles.byColumn == kNoColumn ? std::string() : " in the rows of " + Quoted(groupNames[group]);
  }

  std::string Shown(int64_t time) const { return IsoDateTime(time, dates.anyTime() || roles.timeColumn != kNoColumn); }

  void CheckOrder(SeriesOrder &series, int64_t time, int64_t line, uint32_t group, std::string_view text) {
    if (!series.any) {
      series.any = true;
      series.last = time;
      series.lastLine = line;
      if (options.refuseFallingDates) series.lastText.assign(text);
      return;
    }
    if (!options.sort && time == series.last) {
      Fail("repeated-date", line, Column(roles.dateColumn) + ": " + Quoted(text) + " repeats the date-time of line " +
                     std::to_string(series.lastLine) + InSeries(group) + ": a series has one row a date-time");
    }
    if (options.refuseFallingDates) {
      if (time < series.last) {
        Fail("out-of-order", line, Column(roles.dateColumn) + ": the dates run backwards (" + Quoted(text) + " after " +
                       Quoted(series.lastText) + ")" + InSeries(group) + ": --follow takes each series oldest first");
      }
      series.lastText.assign(text);
    } else if (!options.sort) {
      const int direction = time > series.last ? 1 : -1;
      if (series.direction == 0) {
        series.direction = direction;
        series.directionLine = line;
      } else if (direction != series.direction && series.disorderLine == 0) {
        series.disorderLine = line;
        series.disorderBefore = series.lastLine;
        series.disorderTime = time;
        series.disorderPrevious = series.last;
        if (!twoWays) FailOnDisorder(series, group);
      }
    }
    series.last = time;
    series.lastLine = line;
  }

  [[noreturn]] void FailOnDisorder(const SeriesOrder &series, uint32_t group) const {
    Fail("out-of-order", series.disorderLine, Column(roles.dateColumn) + ": " + Shown(series.disorderTime) +
                                  " is out of order: line " + std::to_string(series.disorderBefore) +
                                  " before it has " + Shown(series.disorderPrevious) + ", and the dates " +
                                  (series.direction > 0 ? "rise" : "fall") + " before them" + InSeries(group) +
                                  ": compute the series in time order with --sort");
  }

  // Whole-file order: each series rising, or falling with --newest-first.
  void CheckDirections() const {
    const SeriesOrder *wrong = nullptr;
    for (const SeriesOrder &series : order) {
      const bool bad = series.direction != 0 && (series.direction < 0) != options.newestFirst;
      if (bad && (wrong == nullptr || series.directionLine < wrong->directionLine)) wrong = &series;
    }
    if (wrong == nullptr) return;
    if (wrong->direction < 0) {
      Fail("newest-first", wrong->directionLine, Column(roles.dateColumn) + ": the dates run backwards, newest first: say so with "
                                                      "--newest-first (or compute them in time order with --sort)");
    }
    Fail("oldest-first", wrong->directionLine, Column(roles.dateColumn) + ": --newest-first, but the dates run forwards, oldest first");
  }

  // --sort: the rows in time order (rows of one date-time in the file's
  // order), every series then rising; a date-time twice in a series refused.
  void SortByTime() {
    if (table.rows() == 0) return;  // a header alone is in any order
    if (roles.dateColumn == kNoColumn) Fail("usage", 0, "--sort, but the file has no date column to sort its rows by");
    std::vector<uint32_t> rows(table.rows());
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return table.times[a] < table.times[b]; });
    std::vector<int64_t> previous(std::max<uint32_t>(table.groupCount, 1), -1);
    for (uint32_t row : rows) {
      const uint32_t group = table.groups.empty() ? 0 : table.groups[row];
      const int64_t before = previous[group];
      if (before >= 0 && table.times[static_cast<size_t>(before)] == table.times[row]) {
        Fail("repeated-date", lines[row], Column(roles.dateColumn) + ": " + Shown(table.times[row]) + " repeats the date-time of line " +
                             std::to_string(lines[static_cast<size_t>(before)]) + InSeries(group) +
                             ": a series has one row a date-time");
      }
      previous[group] = row;
    }
    PriceTable sorted;
    sorted.prices.reserve(rows.size());
    sorted.times.reserve(rows.size());
    for (uint32_t row : rows) {
      sorted.prices.push_back(table.prices[row]);
      if (!table.values.empty()) sorted.values.push_back(table.values[row]);
      sorted.times.push_back(table.times[row]);
      if (!table.groups.empty()) sorted.groups.push_back(table.groups[row]);
    }
    const size_t labelCount = table.labelNames.size();
    std::vector<std::string> labels(rows.size() * labelCount);
    LabelStore::Reader reader(table.labels);
    for (std::string &label : labels) label.assign(reader.Next());
    for (uint32_t row : rows) {
      for (size_t k = 0; k < labelCount; ++k) sorted.labels.Append(labels[row * labelCount + k]);
    }
    table.prices.swap(sorted.prices);
    table.values.swap(sorted.values);
    table.times.swap(sorted.times);
    table.groups.swap(sorted.groups);
    table.labels = std::move(sorted.labels);
  }

  void GiveColumns() {
    columnsGiven = true;
    priceColumnName = Column(roles.priceColumn);
    consumer->Columns(table);
  }

  void GiveRow(const CsvRow &row, float price, uint32_t group) {
    if (!columnsGiven) GiveColumns();
    labelFields.clear();
    for (size_t column : roles.labelColumns) {
      labelFields.push_back(column < row.size() ? row.Field(column) : std::string_view());
    }
    PriceRow given;
    given.price = price;
    given.group = group;
    given.labels = labelFields.data();
    given.priceLine = row.LineOf(roles.priceColumn);
    given.priceColumnName = priceColumnName;
    given.priceText = row.Field(roles.priceColumn);
    consumer->Row(table, given);
  }

  PriceTable Finish() {
    decoder.Finish();
    fields.Finish();
    if (phase == Phase::Header) Fail("empty", 0, "is empty");
    if (phase == Phase::ChooseColumn) Fail("no-column", roles.headerLine, headerColumns.NoColumnNamed(options.column));
    if (phase == Phase::FirstData) ChooseLabels(nullptr);
    SettlePendingPrices();
    if (twoWays) FailTwoWays(twoWaysLine, twoWaysText);
    if (consumer != nullptr && !columnsGiven) GiveColumns();  // a header and no rows
    if (consumer == nullptr) {
      if (options.sort) {
        SortByTime();
      } else if (roles.dateColumn != kNoColumn) {
        CheckDirections();
      }
    }
    table.groupNames = groupNames;
    table.dateOrder = DateOrder::NotDates;
    table.timesHaveClock = table.timesHaveClock || dates.anyTime();
    if (roles.dateColumn != kNoColumn) {
      bool rising = false, falling = false;
      for (const SeriesOrder &series : order) {
        rising = rising || series.direction > 0;
        falling = falling || series.direction < 0;
      }
      table.dateOrder = options.sort || rising == falling ? DateOrder::Unordered
                                                          : (rising ? DateOrder::Rising : DateOrder::Falling);
    }
    return std::move(table);
  }
};

PriceTableReader::PriceTableReader(std::string sourceName, ReadOptions options, RowConsumer *consumer)
    : state_(new State(std::move(sourceName), std::move(options), consumer)) {}

PriceTableReader::~PriceTableReader() = default;

namespace {

// Runs a step of the reading; running out of memory is reported with where
// the reading was, once the memory the step held is given back.
template <typename Step>
auto Reporting(const std::string &source, const CsvFieldReader &fields, const uint64_t &rows, Step &&step) {
  try {
    return step();
  } catch (const std::bad_alloc &) {
  }
  throw InputError(AtLine(source, fields.line(), "out of memory after " + std::to_string(rows) + " rows"), "limit");
}

}  // namespace

void PriceTableReader::Feed(std::string_view bytes) {
  State &state = *state_;
  Reporting(state.source, state.fields, state.rowsRead, [&] { state.decoder.Feed(bytes); });
}

PriceTable PriceTableReader::Finish() {
  State &state = *state_;
  return Reporting(state.source, state.fields, state.rowsRead, [&] { return state.Finish(); });
}

PriceTable ReadPriceTable(std::FILE *file, const std::string &sourceName, const ReadOptions &options) {
  PriceTableReader reader(sourceName, options);
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (got > 0) reader.Feed(std::string_view(buffer.data(), got));
    if (got < buffer.size()) break;
  }
  if (std::ferror(file)) throw CannotRead(sourceName);
  return reader.Finish();
}

PriceTable ReadPriceTable(std::string_view bytes, const std::string &sourceName, const ReadOptions &options) {
  PriceTableReader reader(sourceName, options);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace quorvane::tool
