// What a price file's columns are for: the header, and where the header does
// not settle it (no header, or no column named like the price) the first data
// row, taken to the price column, the --by column, the symbol columns and the
// label columns, of which one may hold the dates and the next the time.
#ifndef QUORVANE_TOOLS_HEADER_COLUMNS_H
#define QUORVANE_TOOLS_HEADER_COLUMNS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prices/CsvFields.h"
#include "prices/PriceColumns.h"
#include "prices/PriceDates.h"
#include "prices/PriceNumber.h"
#include "prices/ReadOptions.h"

namespace quorvane::tool {

constexpr size_t kNoColumn = SIZE_MAX;

// The columns' roles, each a column of the file counted from 0.
struct ColumnRoles {
  std::vector<std::string> header;  // empty without a header row
  int64_t headerLine = 1;
  size_t fieldLimit = 0;  // the most fields a row may have: the header's
  size_t priceColumn = 0;
  size_t byColumn = kNoColumn;
  // The columns named like a symbol, but for the --by one: each must hold
  // one symbol in each series (the whole file without --by).
  std::vector<size_t> symbolColumns;
  std::vector<size_t> labelColumns;  // in the file's order
  std::vector<std::string> labelNames;
  std::string priceName;  // the price column's header, or "price"
  // The dates' column, a time column beside it, and the first date.
  size_t dateColumn = kNoColumn, timeColumn = kNoColumn;
  std::string firstDate;

  bool IsSymbolColumn(size_t column) const;
};

// Finds the roles as the first rows arrive. The options, dates and marks are
// the reader's, which outlive it; the marks are known before the first row.
class HeaderColumns {
 public:
  HeaderColumns(const std::string &source, const ReadOptions &options, DateColumn &dates, const NumberMarks &marks)
      : source_(source), options_(options), dates_(dates), marks_(marks) {}

  // What the first row turned out to be.
  enum class FirstRow {
    Data,           // no header: the row is data, and the label columns are known from it
    PriceNamed,     // a header that names the price column
    PriceNotNamed,  // a header without it: the first data row must choose it
  };
  FirstRow ReadFirstRow(const CsvRow &row);

  // After PriceNotNamed: the one numeric column of the first data row.
  void ChoosePriceFromFirstRow(const CsvRow &row);

  // The label columns: the first when it is not the price, every other one
  // before the price whose first value is not a number (a date, a symbol),
  // and the --by column. The date column is the first of them (not a
  // symbol's) whose first value is a date; a time column right after it
  // joins it. Without a first row (a header and no rows, first null): the
  // first column, and --by's.
  void ChooseLabels(const CsvRow *first);

  const ColumnRoles &roles() const { return roles_; }

  // As messages name a column: column 3 ("Close").
  std::string Column(size_t column) const { return ColumnName(roles_.header, column); }
  std::string NoColumnNamed(std::string_view name) const;

 private:
  [[noreturn]] void Fail(const char *kind, int64_t atLine, const std::string &message) const;
  bool IsDataField(std::string_view text) const;
  bool IsNumber(std::string_view text) const;
  void FindDateColumn(const CsvRow &row, bool haveRow);
  std::string NumberDatesOf(size_t column, std::string_view value);
  static bool NamedLikeADate(std::string_view name);
  static bool NameHolds(std::string_view name, std::string_view word);

  const std::string &source_;
  const ReadOptions &options_;
  DateColumn &dates_;  // told when its dates are numbers
  const NumberMarks &marks_;
  ColumnRoles roles_;
};

}  // namespace quorvane::tool

#endif
