// A price series read from CSV: the price column, and the first column beside
// it (usually the date) when that is not the price.
#ifndef QUORVANE_TOOLS_PRICE_TABLE_H
#define QUORVANE_TOOLS_PRICE_TABLE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::tool {

struct PriceTable {
  bool hasHeader = false;
  bool hasLabels = false;     // the first column is not the price
  std::string labelName;      // its header
  std::string priceName;      // the price column's header, or "price"
  std::vector<float> prices;  // in the file's order
  std::string labelText;      // every label, one after another
  std::vector<size_t> labelEnds;

  std::string_view Label(size_t row) const {
    const size_t begin = row == 0 ? 0 : labelEnds[row - 1];
    return std::string_view(labelText).substr(begin, labelEnds[row] - begin);
  }
};

struct ReadOptions {
  std::string column = "close";  // matched without regard to case
  bool columnGiven = false;      // else a file without that column may use its one numeric column
};

// Bad input: the message names the source, the line and, where it applies, the column.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole CSV source in one streaming pass. A header row names the
// columns; a file whose first row is all numbers has none and holds one
// number a line. Quoted fields, CRLF line ends and a UTF-8 byte-order mark
// are read as CSV writes them. Throws InputError.
class PriceTableReader {
 public:
  PriceTableReader(std::string sourceName, ReadOptions options);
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
