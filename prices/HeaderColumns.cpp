/*
 * Works out the role of each column from the first rows of a file and gathers the answers in one
 * ColumnRoles. ReadFirstRow comes first: it either settles the price column, or leaves it to
 * ChoosePriceFromFirstRow, which reads the first data row. ChooseLabels must come after the price
 * column is known, since a column's place before or after the price decides whether it is a label.
 * ReadFirstRow calls it itself when the first row is data. Finding the dates is the last step, and
 * it may switch the shared date reader to number dates. A file that cannot be settled ends in an
 * InputError.
 */
#include "prices/HeaderColumns.h"

#include <algorithm>
#include <cctype>

#include "prices/PriceColumns.h"
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

// With no symbol columns the answer is false for every column, kNoColumn included.
bool ColumnRoles::IsSymbolColumn(size_t column) const {
  return std::find(symbolColumns.begin(), symbolColumns.end(), column) != symbolColumns.end();
}

// Never returns. Callers rely on that: the code after a Fail uses indexes and values that the
// failed check has just ruled out.
void HeaderColumns::Fail(const char *kind, int64_t atLine, const std::string &message) const {
  throw InputError(AtLine(source_, atLine, message), kind);
}

std::string HeaderColumns::NoColumnNamed(std::string_view name) const {
  return "no column named " + Quoted(name) + " (the columns are: " + ColumnList(roles_.header) + ")";
}

// A number, a date, a time or a missing price: what a data row holds.
bool HeaderColumns::IsDataField(std::string_view text) const {
  // IsDate is given the text with its blanks already removed, here as in the other calls of this
  // class.
  text = WithoutBlanks(text);
  int64_t seconds = 0;
  return IsNumber(text) || IsMissingPrice(text) || dates_.IsDate(text) || ReadTimeOfDay(text, seconds);
}

// A number, even one refused later for how it is written (too large, or
// grouped without --thousands): a date with points (02.01.2024) is none.
bool HeaderColumns::IsNumber(std::string_view text) const {
  // A plain number is accepted before the dates are asked, so digits that could also be read as a
  // date still count as a number here.
  if (ParsePrice(text)) return true;
  CurrencySplit split;
  // Only the part beside the currency is judged, by the same rules as a bare number.
  if (SplitCurrency(text, split)) return IsNumber(split.number);
  // Under --thousands . a dotted date would pass for grouped digits.
  if (dates_.IsDate(WithoutBlanks(text))) return false;
  const PriceKind kind = ReadPriceText(text, marks_).kind;
  return kind != PriceKind::NotNumber && kind != PriceKind::BadGroups;
}

// Expects a row of at least one field, as it asks for the line of field 0 at once. Call it once
// for each object: the header names and symbol columns are appended to roles_, not replaced.
HeaderColumns::FirstRow HeaderColumns::ReadFirstRow(const CsvRow &row) {
  const int64_t line = row.LineOf(0);
  if (options_.noHeader) {
    if (!options_.by.empty())
      Fail("usage", line, "--by names a column, but with --no-header the columns have no names");
    roles_.fieldLimit = row.size();
    // A price column number of 0 means that none was given. A single field then needs no choice,
    // but with several there is no name to choose by.
    if (options_.priceColumnNumber == 0 && row.size() != 1) {
      Fail("no-column", line,
           "--no-header: the first row has " + Plural(row.size(), "field", "fields") +
               ": say which holds the price with --column N (N counts from 1)");
    }
    // The option counts from 1 and the roles from 0: --column 3 gives index 2.
    roles_.priceColumn = options_.priceColumnNumber == 0 ? 0 : options_.priceColumnNumber - 1;
    ChooseLabels(&row);
    return FirstRow::Data;
  }
  bool allData = true;
  // One field that is not data is enough to make the row a header, so the loop stops there.
  // "Date,Close" stops at field 0, while "2024-01-02,101.5" runs through and is refused below as
  // data without a header.
  for (size_t i = 0; i < row.size() && allData; ++i) allData = IsDataField(row.Field(i));
  if (allData) {
    // Only a lone number is taken as a file without a header. A lone date or missing price goes on
    // to the no-header failure.
    if (row.size() == 1 && IsNumber(row.Field(0))) {
      // No header: one number a line.
      if (!options_.by.empty()) {
        Fail("usage", line, "--by " + Quoted(options_.by) + " names a column, but the file has no header row");
      }
      roles_.fieldLimit = 1;
      roles_.priceColumn = 0;
      ChooseLabels(&row);
      return FirstRow::Data;
    }
    Fail("no-header", line,
         "the first row holds only numbers and dates, so it is data, not a header: read a file "
         "without a header with --no-header --column N (N: the price's column, counted from 1)");
  }
  roles_.headerLine = line;
  roles_.fieldLimit = row.size();
  std::vector<std::string> &header = roles_.header;
  for (size_t i = 0; i < row.size(); ++i) header.emplace_back(TrimBlanks(row.Field(i)));
  if (!options_.by.empty()) {
    const std::vector<size_t> by = FindColumns(header, options_.by);
    if (by.empty()) Fail("no-column", line, "--by: " + NoColumnNamed(options_.by));
    // Where several columns bear the --by name, the first one is used.
    roles_.byColumn = by.front();
  }
  for (size_t i = 0; i < header.size(); ++i) {
    // Without --by, byColumn is kNoColumn, the largest size_t, which equals no index, so no column
    // is left out.
    if (i != roles_.byColumn && IsSymbolColumnName(header[i])) roles_.symbolColumns.push_back(i);
  }
  if (options_.priceColumnNumber > 0) {
    if (options_.priceColumnNumber > header.size()) {
      Fail("no-column", line,
           "no column " + std::to_string(options_.priceColumnNumber) + " (the header has " +
               std::to_string(header.size()) + ")");
    }
    roles_.priceColumn = options_.priceColumnNumber - 1;
    if (roles_.priceColumn == roles_.byColumn) Fail("usage", line, "--by names the price column");
    return FirstRow::PriceNamed;
  }
  // Names are compared without regard to case, so "close" and "Close" both match and are refused
  // instead of one being picked silently.
  const std::vector<size_t> price = FindColumns(header, options_.column);
  if (price.size() > 1) {
    Fail("price-columns", line,
         ColumnNames(header, price) + (price.size() == 2 ? " both" : " all") + " name the price (" +
             Quoted(options_.column) + "): rename all but one, or name another column with --column");
  }
  if (price.size() == 1) {
    roles_.priceColumn = price.front();
    if (roles_.priceColumn == roles_.byColumn) Fail("usage", line, "--by names the price column");
    return FirstRow::PriceNamed;
  }
  // A column the user asked for by name must exist. Only the default name may fall back on the
  // first data row.
  if (options_.columnGiven) Fail("no-column", line, NoColumnNamed(options_.column));
  return FirstRow::PriceNotNamed;
}

void HeaderColumns::ChoosePriceFromFirstRow(const CsvRow &row) {
  const std::vector<std::string> &header = roles_.header;
  // A column whose name holds the price's (Close/Last, Adj Close) is the
  // price, whatever it holds: its prices are read, or refused, as its own,
  // never replaced by another column's numbers.
  std::vector<size_t> named;
  // This looser search runs only after ReadFirstRow found no column with exactly the price's name.
  for (size_t i = 0; i < header.size(); ++i) {
    if (NameHolds(header[i], options_.column)) named.push_back(i);
  }
  if (named.size() > 1) {
    Fail("price-columns", roles_.headerLine,
         "no column named " + Quoted(options_.column) + ", and " + ColumnNames(header, named) +
             " all hold the name: name the price column with --column");
  }
  if (named.size() == 1) {
    roles_.priceColumn = named.front();
    if (roles_.priceColumn == roles_.byColumn) Fail("usage", row.LineOf(0), "--by names the price column");
    return;
  }
  // The header on a later line: a title or notes above it.
  for (size_t i = 0; i < row.size(); ++i) {
    if (SameColumnName(row.Field(i), options_.column)) {
      const int64_t line = row.LineOf(0);
      Fail("title-line", line,
           "this line names the columns (" + Quoted(row.Field(i)) + "), not line " + std::to_string(roles_.headerLine) +
               ": skip the lines above it with --skip-rows " + std::to_string(line - 1));
    }
  }
  size_t numeric = 0, found = 0;
  for (size_t i = 0; i < row.size() && i < header.size(); ++i) {
    // Epoch times and serial days are numbers too. Without this test a date column would count as
    // a second candidate for the price.
    if (IsDateLikeColumnName(header[i]) || IsTimeLikeColumnName(header[i])) continue;
    if (IsNumber(row.Field(i))) {
      ++numeric;
      found = i;
    }
  }
  // For the header Date,Symbol,Value and the row 2024-01-02,ABC,101.5 only index 2 counts, so it
  // is the price. A further numeric column, such as a volume of 5000, makes two and is refused.
  // The --by column is counted as well if its value is a number.
  if (numeric != 1) {
    Fail("no-column", roles_.headerLine,
         "no column named " + Quoted(options_.column) + ", and " + std::to_string(numeric) +
             " numeric columns to choose from (the columns are: " + ColumnList(header) +
             "): name the price column with --column");
  }
  roles_.priceColumn = found;
  if (roles_.priceColumn == roles_.byColumn) Fail("usage", row.LineOf(0), "--by names the price column");
}

bool HeaderColumns::NamedLikeADate(std::string_view name) {
  return IsDateLikeColumnName(name) || IsTimeLikeColumnName(name);
}

// A plain substring search that folds only case: "Adj Close" holds "close". Unlike SameColumnName
// it does not treat _ or - as a space.
bool HeaderColumns::NameHolds(std::string_view name, std::string_view word) {
  std::string folded, wanted;
  for (char c : name) folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char c : TrimBlanks(word)) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An empty word would be found in every name, so it is made to match none.
  return !wanted.empty() && folded.find(wanted) != std::string::npos;
}

// The dates' column: the first label column (not a symbol's) whose first
// value is a date in a text form; or one named like a date or a time whose
// first value is a number of one reading (epoch time by its digits, a
// spreadsheet's serial day). A column named like a date whose value reads
// in none of them is refused, naming --date-format: a file is taken in its
// own order only when no column claims to hold its dates.
void HeaderColumns::FindDateColumn(const CsvRow &row, bool haveRow) {
  const std::vector<std::string> &header = roles_.header;
  // Label columns are tried first, then columns named like dates to the right of the price, which
  // ChooseLabels does not keep as labels. That order decides which one wins.
  std::vector<size_t> candidates = roles_.labelColumns;
  for (size_t i = roles_.priceColumn + 1; i < header.size(); ++i) {
    if (NamedLikeADate(header[i])) candidates.push_back(i);
  }
  int64_t failLine = 0;
  std::string failure;
  for (size_t column : candidates) {
    // A short row may lack the column, and Field does not check its index. With no first row the
    // size is 0, so every candidate is skipped here.
    if (column == roles_.byColumn || roles_.IsSymbolColumn(column) || column >= row.size()) continue;
    const std::string_view value = WithoutBlanks(row.Field(column));
    if (dates_.IsDate(value)) {
      roles_.dateColumn = column;
      return;
    }
    // Only the first failure is kept for the message. Later candidates can still win with a date
    // in a text form, but are no longer tried as number dates.
    if (column >= header.size() || !NamedLikeADate(header[column]) || !failure.empty()) continue;
    failLine = row.LineOf(column);
    failure = NumberDatesOf(column, value);
    if (failure.empty()) {
      roles_.dateColumn = column;
      return;
    }
  }
  // Thrown only once every candidate has been tried, so a later column with real dates outweighs
  // an earlier one that could not be read.
  if (!failure.empty() && haveRow) Fail("not-a-date", failLine, failure);
}

// A first value of a column named like a date or a time that no text form
// reads: the number dates it starts (empty), or why it reads as none.
std::string HeaderColumns::NumberDatesOf(size_t column, std::string_view value) {
  const std::string name = Column(column);
  size_t digits = 0;
  while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
  // A fraction is allowed and not counted: 1704067200.5 has 10 digits, which is read as seconds.
  const bool number = digits > 0 && (digits == value.size() || value[digits] == '.');
  int64_t nanos = 0;
  // A form given by the user is the only one allowed, so no number reading is guessed.
  if (!options_.dateFormat.empty()) {
    return name + ": " + Quoted(value) + " is not a date of the form --date-format " + Quoted(options_.dateFormat);
  }
  // A name can pass both the time and the date test. The time test goes first, so such a column's
  // numbers are read as epoch times, not serial days.
  if (number && IsTimeLikeColumnName(roles_.header[column])) {
    const NumberDates unit = EpochUnitOfDigits(digits);
    if (unit == NumberDates::None) {
      return name + ": " + Quoted(value) + " has " + std::to_string(digits) +
             " digits, which read as no one epoch unit (seconds have 9 or 10, milliseconds 12 or 13, microseconds "
             "15 or 16, nanoseconds 18 or 19): name it with --date-format epoch-s, epoch-ms, epoch-us or epoch-ns";
    }
    dates_.UseNumbers(unit);
    if (dates_.IsDate(value)) return {};
    dates_.UseNumbers(NumberDates::None);
    return name + ": " + Quoted(value) + " as " + NameOfNumberDates(unit) + " is past " + std::to_string(kLastYear) +
           ": name its form with --date-format";
  }
  if (number && IsDateLikeColumnName(roles_.header[column])) {
    dates_.UseNumbers(NumberDates::SerialDays);
    if (dates_.ReadNumber(value, nanos)) return {};
    dates_.UseNumbers(NumberDates::None);
    return name + ": " + Quoted(value) + " is a number, but no spreadsheet serial day from " +
           std::to_string(kFirstFoundSerialDay) + " (1950-01-01) to " + std::to_string(kLastSerialDay) +
           " (2261-12-31): name the form of its dates with --date-format";
  }
  if (ReadTimeOfDay(value, nanos)) {
    return name + ": " + Quoted(value) +
           " is a time of day, and no column before it holds the dates: name the "
           "form with --date-format (%H:%M:%S reads the times of one day)";
  }
  return name + ": " + Quoted(value) +
         " is not a date in any form the reader knows: name the form of its dates "
         "with --date-format";
}

void HeaderColumns::ChooseLabels(const CsvRow *first) {
  static const CsvRow kNoRow;
  // The empty row stands in when there is no data row. Its size is 0, so the size tests below keep
  // its fields from being read.
  const CsvRow &row = first != nullptr ? *first : kNoRow;
  const std::vector<std::string> &header = roles_.header;
  std::vector<size_t> &labelColumns = roles_.labelColumns;
  labelColumns.clear();
  const size_t columns = std::max(roles_.fieldLimit, header.size());
  for (size_t i = 0; i < columns; ++i) {
    const bool before = i < roles_.priceColumn;
    bool keep =
        i == roles_.byColumn || (before && i == 0) || (before && i < header.size() && NamedLikeADate(header[i]));
    if (!keep && before && i < row.size()) {
      const std::string_view value = row.Field(i);
      // For Date,Symbol,Open,Close with the price at index 3 and the row 2024-01-02,ABC,100,101,
      // columns 0 and 1 are kept and Open is dropped. A missing value tells nothing about its
      // column, so it does not make it a label.
      keep = !IsNumber(value) && !IsMissingPrice(value);
    }
    if (keep) labelColumns.push_back(i);
  }
  roles_.labelNames.clear();
  for (size_t column : labelColumns) {
    roles_.labelNames.push_back(column < header.size() ? header[column] : "column " + std::to_string(column + 1));
  }
  roles_.priceName = header.empty() ? std::string("price") : header[roles_.priceColumn];
  // Must follow the loop above, as it takes its first candidates from labelColumns.
  FindDateColumn(row, first != nullptr);
  if (roles_.dateColumn == kNoColumn && !options_.dateFormat.empty() && first != nullptr) {
    Fail("not-a-date", row.LineOf(0),
         "--date-format " + Quoted(options_.dateFormat) +
             ": no column before the price starts with a date of that form");
  }
  if (roles_.dateColumn != kNoColumn) {
    // A copy, because the row's text is valid only during the call. A date column is set only when
    // the row has that field, so Field may be called here.
    roles_.firstDate.assign(WithoutBlanks(row.Field(roles_.dateColumn)));
    const size_t next = roles_.dateColumn + 1;
    int64_t seconds = 0;
    // A time column: named like one, or starting with a time of day.
    if (next < row.size() && std::find(labelColumns.begin(), labelColumns.end(), next) != labelColumns.end() &&
        ((next < header.size() && IsTimeColumnName(header[next])) ||
         ReadTimeOfDay(WithoutBlanks(row.Field(next)), seconds))) {
      roles_.timeColumn = next;
    }
  }
}

}  // namespace quorvane::tool
