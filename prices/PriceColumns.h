// A price file's header: which column holds the price, which name a row
// (its date, its symbol), by the rules' column names.
#ifndef QUORVANE_TOOLS_PRICE_COLUMNS_H
#define QUORVANE_TOOLS_PRICE_COLUMNS_H

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::tool {

// Whether two column names are one: without regard to ASCII case, to the
// blanks around them, to the difference between a space and _ or -, or to
// angle brackets around them (MetaTrader's <CLOSE>).
bool SameColumnName(std::string_view a, std::string_view b);

// Named like a symbol (symbol, ticker, code) or a time of day (time).
bool IsSymbolColumnName(std::string_view name);
bool IsTimeColumnName(std::string_view name);

// Named like a date (Date, Trade Date, <DATE>) or like a date-time (Time,
// Timestamp, DateTime): a column whose values must read as dates.
bool IsDateLikeColumnName(std::string_view name);
bool IsTimeLikeColumnName(std::string_view name);

// Whether text stands for a missing price: empty (or blank), or one of the
// rules' words (null, NA, N/A, #N/A, NaN, -) in any case.
bool IsMissingPrice(std::string_view text);

// The columns of the header with this name.
std::vector<size_t> FindColumns(const std::vector<std::string> &header, std::string_view name);

// As messages name a column: column 3 ("Close"); without a header, column 3.
std::string ColumnName(const std::vector<std::string> &header, size_t column);

// columns 2 ("close") and 3 ("Close"); columns 1, 2 and 4.
std::string ColumnNames(const std::vector<std::string> &header, const std::vector<size_t> &columns);

// The header's names, as a message lists them.
std::string ColumnList(const std::vector<std::string> &header);

}  // namespace quorvane::tool

#endif
