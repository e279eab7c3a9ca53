// How a price file is to be read: the options of the command's reading
// flags, which every door to the reader (the command, the C interface) fills.
#ifndef QUORVANE_PRICES_READ_OPTIONS_H
#define QUORVANE_PRICES_READ_OPTIONS_H

#include <cstdint>
#include <string>

namespace quorvane::tool {

// The most rows a table holds: as many as the library takes in one call.
constexpr uint64_t kMaxPriceRows = 2147483647;
// The most bytes a table's rows hold by default: 4 GiB (1 GiB where a
// pointer has 32 bits).
constexpr uint64_t kMaxTableBytes = sizeof(void *) >= 8 ? uint64_t{4} << 30 : uint64_t{1} << 30;

struct ReadOptions {
  std::string column = "close";  // matched without regard to case, space, _ or -
  bool columnGiven = false;      // else a file without that column may use its one numeric column
  bool strict = false;           // a missing or infinite price is an error
  char delimiter = 0;            // 0: found from the header line
  bool decimalComma = false;     // forced; else found in a file not separated by commas
  bool decimalPoint = false;     // forced: a point is the decimal mark, and a comma in a price no number
  std::string thousands;         // the grouping mark of the prices, UTF-8; empty: none
  std::string by;                // the column that names each row's series; empty: one series
  // No header row: every row is data, and the price is the column numbered
  // priceColumnNumber (from 1; 0: the only column). With a header, a
  // nonzero priceColumnNumber names the price column by its number.
  bool noHeader = false;
  size_t priceColumnNumber = 0;
  std::string dateFormat;  // strptime-style; empty: the forms the rules know
  // The order of each series' dates: rising, or with newestFirst falling,
  // all the way; with sort, any order, the table then put in time order.
  bool newestFirst = false;
  bool sort = false;
  bool keepTimes = false;   // fill PriceTable::times (sort does anyway)
  bool keepValues = false;  // PriceTable::values, the prices as doubles, instead of prices, the floats
  // Rows are taken one at a time as they arrive (--follow): a date earlier
  // than the previous one of its series is an error at its row, since the
  // rows before it may already be written.
  bool refuseFallingDates = false;
  // Lines skipped outright before the header (--skip-rows): a title or notes.
  size_t skipRows = 0;
  // The most rows read; a source with more is refused at the row past them,
  // as it is read (a stream that never ends, a compression bomb).
  uint64_t maxRows = kMaxPriceRows;
  // The most bytes the table's rows may hold (prices, times, groups and
  // labels), checked as they are read.
  uint64_t maxTableBytes = kMaxTableBytes;
};

}  // namespace quorvane::tool

#endif
