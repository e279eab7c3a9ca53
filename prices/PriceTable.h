// A price series read from CSV: the price column, and the columns that
// identify a row (the date, the symbol), which the output writes back.
#ifndef QUORVANE_TOOLS_PRICE_TABLE_H
#define QUORVANE_TOOLS_PRICE_TABLE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "prices/CsvFields.h"
#include "prices/LabelStore.h"
#include "prices/PriceColumns.h"
#include "prices/PriceDates.h"
#include "prices/ReadOptions.h"
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

struct PriceTable {
  bool hasHeader = false;
  char delimiter = ',';                 // the input's
  bool decimalComma = false;            // its prices are written 101,25
  std::string priceName;                // the price column's header, or "price"
  std::vector<std::string> labelNames;  // the label columns' headers, in the file's order
  // In the file's order; NaN where a price is missing. With
  // ReadOptions::keepValues, values holds each price's nearest double
  // instead, whose nearest float is what prices would hold.
  std::vector<float> prices;
  std::vector<double> values;
  LabelStore labels;  // labelNames.size() fields a row
  size_t rows() const { return std::max(prices.size(), values.size()); }

  // With --by: each row's group (by the first appearance of its symbol), and
  // the number of groups. Empty without it.
  std::vector<uint32_t> groups;
  uint32_t groupCount = 0;

  DateOrder dateOrder = DateOrder::NotDates;

  // With ReadOptions::keepTimes or sort: each row's date-time (with a time
  // column beside the date, the two joined), in nanoseconds since 1970-01-01
  // 00:00 UTC; empty without a date column.
  std::vector<int64_t> times;
  bool timesHaveClock = false;          // some date-time had a time of day
  size_t dateColumn = SIZE_MAX;         // the file's column (from 0) of the dates
  std::string dateName;                 // its header (or "column N" without one); empty without dates
  std::vector<std::string> groupNames;  // with --by: each group's symbol
};

// One data row as the reader has just read it: what a consumer that takes the
// rows one at a time (--follow) needs. The views are valid during the call.
struct PriceRow {
  float price;                       // NaN where it is missing
  uint32_t group;                    // with --by, as in PriceTable::groups; else 0
  const std::string_view *labels;    // PriceTable::labelNames.size() fields
  int64_t priceLine;                 // where the price field starts
  std::string_view priceColumnName;  // as messages name it: column 3 ("Close")
  std::string_view priceText;        // as the file writes it
};

// Takes the rows of a source in order instead of their being kept in the
// PriceTable. Columns comes once, before the first row (or at the end of a
// source without rows), with the table's names, delimiter and decimal
// comma filled in; table.decimalComma may turn true at a later row. An
// exception thrown from either stops the reading and leaves the reader.
class RowConsumer {
 public:
  virtual ~RowConsumer() = default;
  virtual void Columns(const PriceTable &layout) = 0;
  virtual void Row(const PriceTable &layout, const PriceRow &row) = 0;
};

// Reads a whole price file in one streaming pass, by the rules of
// tools/price-file-rules.json: a gzip or zstd file decompressed, UTF-16
// decoded; a header row names the columns (a file of one number a line
// needs none; others are read with noHeader); the delimiter is found from
// the first line; quoted fields, CR, LF or CRLF line ends and a byte-order
// mark are read as CSV writes them; every row has the header's fields or
// fewer; prices that could be read two ways are refused; the dates, in any
// of the forms, run in order within each series. Throws InputError.
class PriceTableReader {
 public:
  // With a consumer, the rows go to it as each ends, and Finish returns a
  // table with the columns' names and no rows.
  PriceTableReader(std::string sourceName, ReadOptions options, RowConsumer *consumer = nullptr);
  ~PriceTableReader();
  PriceTableReader(const PriceTableReader &) = delete;
  PriceTableReader &operator=(const PriceTableReader &) = delete;

  void Feed(std::string_view bytes);  // any piece of the source, in order
  PriceTable Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

PriceTable ReadPriceTable(std::FILE *file, const std::string &sourceName, const ReadOptions &options);
PriceTable ReadPriceTable(std::string_view bytes, const std::string &sourceName, const ReadOptions &options);

}  // namespace quorvane::tool

#endif
