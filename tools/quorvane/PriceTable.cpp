#include "PriceTable.h"

#include <csv.h>

#include <cctype>
#include <string>

#include "PriceNumber.h"

namespace quorvane::tool {

namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Text from the input shown in a message, quoted and cut short.
std::string Quoted(std::string_view text) {
  std::string shown = "\"";
  for (char c : text.substr(0, 40)) shown += (c == '\r' || c == '\n') ? ' ' : c;
  return shown + (text.size() > 40 ? "...\"" : "\"");
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

struct PriceTableReader::State {
  std::string source;
  ReadOptions options;
  csv_parser parser;
  PriceTable table;

  std::vector<std::string> fields;  // the current row's, reused from row to row
  size_t fieldCount = 0;
  int64_t line = 1;     // the line being read
  int64_t rowLine = 1;  // the line of the current row
  bool started = false;
  bool headerRead = false;
  bool columnFromFirstRow = false;  // no column of the asked name: use the one numeric column
  size_t priceColumn = 0;
  std::vector<std::string> header;
  std::string error;  // set inside libcsv's callbacks, thrown once it returns

  void Fail(int64_t atLine, const std::string &message) {
    if (error.empty()) error = source + ":" + std::to_string(atLine) + ": " + message;
  }

  std::string ColumnName(size_t column) const {
    std::string name = "column " + std::to_string(column + 1);
    if (column < header.size()) name += " (" + Quoted(header[column]) + ")";
    return name;
  }

  std::string ColumnList() const {
    std::string list;
    for (const std::string &name : header) list += (list.empty() ? "" : ", ") + name;
    return list;
  }

  void UsePriceColumn(size_t column) {
    priceColumn = column;
    table.priceName = header[column];
    table.hasLabels = column != 0;
    if (table.hasLabels) table.labelName = header[0];
  }

  void ReadHeader() {
    bool allNumbers = true;
    for (size_t i = 0; i < fieldCount; ++i) allNumbers = allNumbers && ParsePrice(fields[i]).has_value();
    if (allNumbers) {
      // No header: one number a line.
      if (fieldCount != 1) {
        Fail(rowLine, "a file without a header row must hold one number a line; this line has " +
                          std::to_string(fieldCount) + " fields (add a header row that names the columns)");
        return;
      }
      table.priceName = "price";
      ReadData();
      return;
    }
    table.hasHeader = true;
    for (size_t i = 0; i < fieldCount; ++i) header.push_back(Trimmed(fields[i]));
    for (size_t i = 0; i < header.size(); ++i) {
      if (SameName(header[i], options.column)) {
        UsePriceColumn(i);
        return;
      }
    }
    if (options.columnGiven) {
      Fail(rowLine, "no column named " + Quoted(options.column) + " (the columns are: " + ColumnList() + ")");
    } else {
      columnFromFirstRow = true;
    }
  }

  void ChooseColumnFromFirstRow() {
    size_t numeric = 0, found = 0;
    for (size_t i = 0; i < fieldCount && i < header.size(); ++i) {
      if (ParsePrice(fields[i]).has_value()) {
        ++numeric;
        found = i;
      }
    }
    if (numeric != 1) {
      Fail(1, "no column named " + Quoted(options.column) + ", and " + std::to_string(numeric) +
                  " numeric columns to choose from (the columns are: " + ColumnList() +
                  "): name the price column with --column");
      return;
    }
    columnFromFirstRow = false;
    UsePriceColumn(found);
  }

  // Once the header and the price column are known, rows are read as their
  // fields arrive: the price parsed and the label kept, nothing else copied.
  bool Streaming() const { return headerRead && !columnFromFirstRow; }
  bool rowHasPrice = false;

  void StreamField(const char *data, size_t length) {
    const size_t column = fieldCount++;
    if (column == priceColumn) {
      const std::string_view text(data, length);
      const std::optional<float> price = ParsePrice(text);
      if (!price) {
        FailOnPrice(text);
        return;
      }
      table.prices.push_back(*price);
      rowHasPrice = true;
    }
    if (column == 0 && table.hasLabels) {
      table.labelText.append(data, length);
      table.labelEnds.push_back(table.labelText.size());
    }
  }

  void EndStreamedRow() {
    if (!rowHasPrice) {
      if (table.hasLabels && table.labelEnds.size() > table.prices.size()) table.labelEnds.pop_back();
      FailOnFieldCount();
    }
    rowHasPrice = false;
    fieldCount = 0;
  }

  void FailOnFieldCount() {
    Fail(rowLine, "has " + std::to_string(fieldCount) + (fieldCount == 1 ? " field" : " fields") +
                      ", but the price is " + ColumnName(priceColumn));
  }

  void FailOnPrice(std::string_view text) {
    Fail(rowLine, ColumnName(priceColumn) + ": " +
                      (Trimmed(text).empty()               ? std::string("the price is empty")
                       : IsNumberTooLargeForFloat(text) ? Quoted(text) + " is too large for a float"
                                                        : Quoted(text) + " is not a number"));
  }

  void ReadData() {
    if (fieldCount <= priceColumn) {
      FailOnFieldCount();
      return;
    }
    const std::string &text = fields[priceColumn];
    const std::optional<float> price = ParsePrice(text);
    if (!price) {
      FailOnPrice(text);
      return;
    }
    table.prices.push_back(*price);
    if (table.hasLabels) {
      table.labelText += fields[0];
      table.labelEnds.push_back(table.labelText.size());
    }
  }

  void EndRow() {
    if (!error.empty()) return;
    if (Streaming()) {
      EndStreamedRow();
      return;
    }
    if (!headerRead) {
      headerRead = true;
      ReadHeader();
    } else {
      if (columnFromFirstRow) ChooseColumnFromFirstRow();
      if (error.empty()) ReadData();
    }
    fieldCount = 0;
  }

  static void OnField(void *data, size_t length, void *self) {
    State &state = *static_cast<State *>(self);
    if (!state.error.empty()) return;
    if (state.fieldCount == 0) state.rowLine = state.line;
    if (state.Streaming()) {
      state.StreamField(data ? static_cast<const char *>(data) : "", length);
      return;
    }
    if (state.fieldCount == state.fields.size()) state.fields.emplace_back();
    state.fields[state.fieldCount++].assign(data ? static_cast<const char *>(data) : "", length);
  }

  static void OnRowEnd(int, void *self) { static_cast<State *>(self)->EndRow(); }

  void Parse(std::string_view piece) {
    if (csv_parse(&parser, piece.data(), piece.size(), OnField, OnRowEnd, this) != piece.size()) {
      Fail(line, std::string("malformed CSV: ") + csv_strerror(csv_error(&parser)));
    }
  }
};

PriceTableReader::PriceTableReader(std::string sourceName, ReadOptions options) : state_(new State) {
  state_->source = std::move(sourceName);
  state_->options = std::move(options);
  if (csv_init(&state_->parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
}

PriceTableReader::~PriceTableReader() { csv_free(&state_->parser); }

void PriceTableReader::Feed(std::string_view bytes) {
  State &state = *state_;
  if (!state.started) {
    state.started = true;
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  }
  // Line by line, so that messages can say which line.
  while (!bytes.empty() && state.error.empty()) {
    const size_t newline = bytes.find('\n');
    const size_t length = newline == std::string_view::npos ? bytes.size() : newline + 1;
    state.Parse(bytes.substr(0, length));
    if (newline != std::string_view::npos) ++state.line;
    bytes.remove_prefix(length);
  }
  if (!state.error.empty()) throw InputError(state.error);
}

PriceTable PriceTableReader::Finish() {
  State &state = *state_;
  if (csv_fini(&state.parser, State::OnField, State::OnRowEnd, &state) != 0) {
    state.Fail(state.line, std::string("malformed CSV: ") + csv_strerror(csv_error(&state.parser)));
  }
  if (!state.error.empty()) throw InputError(state.error);
  if (!state.headerRead) throw InputError(state.source + ": is empty");
  if (state.columnFromFirstRow) {
    throw InputError(state.source + ":1: no column named " + Quoted(state.options.column) +
                     " (the columns are: " + state.ColumnList() + ")");
  }
  return std::move(state.table);
}

PriceTable ReadPriceTable(std::FILE *file, const std::string &sourceName, const ReadOptions &options) {
  PriceTableReader reader(sourceName, options);
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (got > 0) reader.Feed(std::string_view(buffer.data(), got));
    if (got < buffer.size()) break;
  }
  if (std::ferror(file)) throw InputError(sourceName + ": cannot be read");
  return reader.Finish();
}

PriceTable ReadPriceTable(std::string_view bytes, const std::string &sourceName, const ReadOptions &options) {
  PriceTableReader reader(sourceName, options);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace quorvane::tool
