/*
 * Reads a price file in one pass, into a PriceTable or row by row to a RowConsumer. Feed pushes
 * bytes into the decoder, its text goes on to the field reader, and that calls State::Row for each
 * row, where phase decides whether the row is a header or data. ReadRow checks a data row's price,
 * symbols and date before it stores the row or hands it on. Checks that need the whole file wait
 * for Finish, which is called once, after the last Feed. The stages share State's source, options
 * and table by reference.
 */
#include "prices/PriceTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "prices/HeaderColumns.h"
#include "prices/PriceDates.h"
#include "prices/PriceFileRules.h"
#include "prices/PriceMarks.h"
#include "prices/PriceNumber.h"
#include "prices/SeriesDates.h"
#include "prices/SourceDecoder.h"
#include "prices/SystemErrors.h"

namespace quorvane::tool {

// Holds all that one reading needs. Members are built in the order of their declaration, and later
// ones take references to earlier ones (prices to source and options, seriesDates to headerColumns
// and table.times), so that order matters. The object must also stay where it is, since the
// callbacks of fields and decoder hold its address.
struct PriceTableReader::State {
  State(std::string sourceName, ReadOptions readOptions, RowConsumer *rowConsumer)
      : source(std::move(sourceName)),
        options(std::move(readOptions)),
        consumer(rowConsumer),
        fields(
            source, options.delimiter, [this](const CsvRow &row) { Row(row); }, options.skipRows),
        decoder(source, [this](std::string_view text) { fields.Text(text); }),
        dates(options.dateFormat) {}

  std::string source;
  ReadOptions options;
  RowConsumer *consumer;  // takes the rows instead of the table
  CsvFieldReader fields;
  SourceDecoder decoder;
  PriceTable table;
  bool columnsGiven = false;                  // to the consumer
  std::vector<std::string_view> labelFields;  // the row's, for the consumer
  std::string priceColumnName;                // as messages name it
  // While ReadRow works on a row, this is that row's index from 0.
  uint64_t rowsRead = 0;

  // After the header comes FirstData if it named the price column, ChooseColumn if not. A first
  // row that is data itself goes straight from Header to Data.
  enum class Phase { Header, ChooseColumn, FirstData, Data } phase = Phase::Header;
  std::vector<std::string> firstSymbols;  // each series' own, symbolColumns.size() a series

  // The stages after the fields: the price column's marks, the header and
  // columns, the dates and their order.
  PriceMarks prices{source, options};
  DateColumn dates;
  std::unordered_map<std::string, uint32_t> groupOf;
  // An unordered_map leaves its keys in place when it grows, so these pointers stay good as groups
  // are added.
  std::vector<const std::string *> groupNames;  // groupOf's own keys: each symbol is held once
  // Sorting needs the times even where the caller did not ask to keep them.
  bool keepTimes = consumer == nullptr && (options.keepTimes || options.sort);
  HeaderColumns headerColumns{source, options, dates, prices.marks};
  SeriesDates seriesDates{source, options, dates, headerColumns, groupNames, table.times, keepTimes};

  const ColumnRoles &roles = headerColumns.roles();

  [[noreturn]] void Fail(const char *kind, int64_t atLine, const std::string &message) const {
    throw InputError(AtLine(source, atLine, message), kind);
  }

  std::string Column(size_t column) const { return headerColumns.Column(column); }

  void Row(const CsvRow &row) {
    switch (phase) {
      case Phase::Header: ReadHeader(row); break;
      // The first data row helps to choose the price column and is then read as data itself, hence
      // the fall through.
      case Phase::ChooseColumn: headerColumns.ChoosePriceFromFirstRow(row); [[fallthrough]];
      case Phase::FirstData:
        phase = Phase::Data;
        ChooseLabels(&row);
        ReadRow(row);
        break;
      case Phase::Data: ReadRow(row); break;
    }
  }

  void ReadHeader(const CsvRow &row) {
    table.delimiter = fields.delimiter();
    // headerColumns holds a reference to these marks, so they are learned before it reads the
    // first row.
    prices.Learn(table.delimiter);
    prices.atOnce = consumer != nullptr;
    switch (headerColumns.ReadFirstRow(row)) {
      case HeaderColumns::FirstRow::Data:
        // Without a header this row is already the first price row, so it is read at once.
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
    prices.columnName = Column(roles.priceColumn);
  }

  static std::string ColumnNameOf(const std::vector<std::string> &header, size_t column) {
    // Columns count from 0 in the code and from 1 in names: column 2 without a header is "column
    // 3".
    return column < header.size() ? header[column] : "column " + std::to_string(column + 1);
  }

  // Every data row, the first one too, is read here.
  void ReadRow(const CsvRow &row) {
    const size_t count = row.size();
    if (count > roles.fieldLimit) FailOnTooManyFields(row);
    // rowsRead does not count this row yet: with maxRows 100 the 101st row is refused, a
    // consumer's too.
    if (rowsRead >= options.maxRows) {
      Fail("limit", row.LineOf(0), "more than " + std::to_string(options.maxRows) + " rows: the most a table holds");
    }
    // The sum is taken at rows 0, 4096, 8192 and so on, so growth between two checks is noticed at
    // the next one.
    if ((rowsRead & 4095) == 0 && consumer == nullptr && TableBytes() > options.maxTableBytes) {
      Fail("limit", row.LineOf(0),
           "the rows take more than " + std::to_string(options.maxTableBytes) + " bytes after " +
               Plural(rowsRead, "row", "rows") + ": the most a table holds");
    }
    // Only the price and the --by column must be there; a row that ends before a label column is
    // accepted. The message names whichever of the two stands further right.
    if (count <= roles.priceColumn || (roles.byColumn != kNoColumn && count <= roles.byColumn)) {
      const size_t needed = std::max(roles.priceColumn, roles.byColumn == kNoColumn ? 0 : roles.byColumn);
      Fail("field-count", row.LineOf(0),
           "has " + Plural(count, "field", "fields") + ", but " +
               (needed == roles.priceColumn ? "the price is " : "the --by column is ") + Column(needed));
    }
    const double value = prices.Read(row.Field(roles.priceColumn), row.LineOf(roles.priceColumn));
    const auto price = static_cast<float>(value);  // finite where the value is: Read refuses the rest
    // One price with a decimal comma marks the table for good. This runs before GiveRow, so a
    // consumer sees the mark with the row that brought it.
    table.decimalComma = table.decimalComma || prices.decimalComma;
    uint32_t group = 0;
    bool firstOfGroup = rowsRead == 0;
    if (roles.byColumn != kNoColumn) {
      const std::string_view symbol = TrimBlanks(row.Field(roles.byColumn));
      // Groups are numbered as their symbols first appear: A, B, A gives 0, 1, 0. For a known
      // symbol try_emplace leaves its number alone.
      const auto [entry, added] = groupOf.try_emplace(std::string(symbol), table.groupCount);
      if (added) {
        ++table.groupCount;
        groupNames.push_back(&entry->first);
      }
      group = entry->second;
      firstOfGroup = added;
      if (consumer == nullptr) table.groups.push_back(group);
    }
    CheckSymbols(row, group, firstOfGroup);
    if (roles.dateColumn != kNoColumn) seriesDates.Read(row, group, rowsRead);
    // Raised only now, since firstOfGroup and seriesDates.Read take it as this row's index;
    // GiveRow comes later still, so a consumer gets no row that was refused above.
    ++rowsRead;
    if (consumer != nullptr) {
      GiveRow(row, price, group);
      return;
    }
    if (options.keepValues) {
      table.values.push_back(value);
    } else {
      table.prices.push_back(price);
    }
    for (size_t column : roles.labelColumns) {
      // A short row gets empty labels: the store is one run of fields, and a gap would shift the
      // labels of the rows after it.
      table.labels.Append(column < count ? row.Field(column) : std::string_view());
    }
  }

  // The bytes the table's rows take so far, as its vectors hold them.
  uint64_t TableBytes() const {
    // Capacities, since a vector that has grown can hold more memory than its elements fill.
    return table.prices.capacity() * sizeof(float) + table.values.capacity() * sizeof(double) +
           table.times.capacity() * sizeof(int64_t) + table.groups.capacity() * sizeof(uint32_t) +
           seriesDates.lines.capacity() * sizeof(int64_t) + table.labels.bytes();
  }

  // Every column named like a symbol holds one symbol in a series: two in
  // one would be two instruments' prices computed as one series.
  void CheckSymbols(const CsvRow &row, uint32_t group, bool firstOfGroup) {
    if (roles.symbolColumns.empty()) return;
    // firstSymbols is one flat list: with two symbol columns, group 3 has entries 6 and 7. Groups
    // are numbered without gaps, so the resize for a new one adds at the end.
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
          Fail("symbols", row.LineOf(column),
               Column(column) + " holds more than one symbol (" + Quoted(known) + ", then " + Quoted(symbol) +
                   "): compute each symbol's series on its own with --by " + Escaped(roles.header[column]));
        }
        Fail("symbols", row.LineOf(column),
             Column(column) + " holds more than one symbol" + seriesDates.InSeries(group) + " (" + Quoted(known) +
                 ", then " + Quoted(symbol) + "): each --by series must be one instrument; --by " +
                 Escaped(roles.header[column]) + " if it names them");
      }
    }
  }

  [[noreturn]] void FailOnTooManyFields(const CsvRow &row) const {
    Fail("field-count", row.LineOf(roles.fieldLimit),
         "column " + std::to_string(roles.fieldLimit + 1) + ": has " + Plural(row.size(), "field", "fields") +
             ", but " + (roles.header.empty() ? "the first row has " : "the header has ") +
             std::to_string(roles.fieldLimit) +
             ": quote a field that holds the delimiter, and read numbers grouped in "
             "thousands (1,000.25) quoted, with --thousands" +
             (rowsRead == 0 && !roles.header.empty() ? "; if this line names the columns, skip the lines above it with "
                                                       "--skip-rows " +
                                                           std::to_string(row.LineOf(0) - 1)
                                                     : std::string()));
  }

  // --sort: the rows in time order (rows of one date-time in the file's
  // order), every series then rising; a date-time twice in a series refused.
  void SortByTime() {
    if (table.rows() == 0) return;  // a header alone is in any order
    if (roles.dateColumn == kNoColumn) Fail("usage", 0, "--sort, but the file has no date column to sort its rows by");
    std::vector<uint32_t> rows(table.rows());
    // Row numbers are sorted, not the rows, so that one order can be applied to every vector and
    // to the labels.
    std::iota(rows.begin(), rows.end(), 0u);
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return table.times[a] < table.times[b]; });
    // The last row seen of each group, -1 for none. Other series' rows may lie between two equal
    // times of one series, so each group is compared with its own last row.
    std::vector<int64_t> previous(std::max<uint32_t>(table.groupCount, 1), -1);
    for (uint32_t row : rows) {
      const uint32_t group = table.groups.empty() ? 0 : table.groups[row];
      const int64_t before = previous[group];
      if (before >= 0 && table.times[static_cast<size_t>(before)] == table.times[row]) {
        const std::vector<int64_t> &lines = seriesDates.lines;
        // The sort is stable, so `row` is the later of the two in the file and `before` the
        // earlier.
        Fail("repeated-date", lines[row],
             Column(roles.dateColumn) + ": " + seriesDates.Shown(table.times[row]) + " repeats the date-time of line " +
                 std::to_string(lines[static_cast<size_t>(before)]) + seriesDates.InSeries(group) +
                 ": a series has one row a date-time");
      }
      previous[group] = row;
    }
    PriceTable sorted;
    sorted.prices.reserve(table.prices.size());
    sorted.values.reserve(table.values.size());
    sorted.times.reserve(rows.size());
    for (uint32_t row : rows) {
      if (!table.prices.empty()) sorted.prices.push_back(table.prices[row]);
      if (!table.values.empty()) sorted.values.push_back(table.values[row]);
      sorted.times.push_back(table.times[row]);
      if (!table.groups.empty()) sorted.groups.push_back(table.groups[row]);
    }
    const size_t labelCount = table.labelNames.size();
    // The reader hands out labels one after another, so they are first copied to a list that can
    // be indexed: with two labels a row, row 5 has entries 10 and 11.
    std::vector<std::string> labels(rows.size() * labelCount);
    LabelStore::Reader reader(table.labels);
    for (std::string &label : labels) label.assign(reader.Next());
    for (uint32_t row : rows) {
      for (size_t k = 0; k < labelCount; ++k) sorted.labels.Append(labels[row * labelCount + k]);
    }
    // After the swap table.times is still the object that seriesDates refers to. seriesDates.lines
    // is not sorted and stays in the file's order.
    table.prices.swap(sorted.prices);
    table.values.swap(sorted.values);
    table.times.swap(sorted.times);
    table.groups.swap(sorted.groups);
    table.labels = std::move(sorted.labels);
  }

  // Runs with the first row, once its price has been read, or from Finish when no row came.
  void GiveColumns() {
    columnsGiven = true;
    priceColumnName = Column(roles.priceColumn);
    consumer->Columns(table);
  }

  void GiveRow(const CsvRow &row, float price, uint32_t group) {
    if (!columnsGiven) GiveColumns();
    // The vector is filled anew for each row, so given.labels does not outlast the consumer's
    // call.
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
    // The stages end in the order the data flows: each may still pass something on, and a last row
    // would change phase, so phase is looked at after both.
    decoder.Finish();
    fields.Finish();
    if (phase == Phase::Header) Fail("empty", 0, "is empty");
    // The header did not name the price column, and no row came to choose it from.
    if (phase == Phase::ChooseColumn) Fail("no-column", roles.headerLine, headerColumns.NoColumnNamed(options.column));
    if (phase == Phase::FirstData) ChooseLabels(nullptr);
    // The last row may still settle a price or date that reads two ways, so both checks wait until
    // here; they come before the sort, which orders by those dates.
    prices.Settle();
    seriesDates.FailIfTwoWays();
    if (consumer != nullptr && !columnsGiven) GiveColumns();  // a header and no rows
    if (consumer == nullptr) {
      if (options.sort) {
        SortByTime();
      } else if (roles.dateColumn != kNoColumn) {
        seriesDates.CheckDirections();
      }
    }
    table.groupNames.reserve(groupNames.size());
    for (const std::string *name : groupNames) table.groupNames.push_back(*name);
    table.dateOrder = DateOrder::NotDates;
    table.timesHaveClock = seriesDates.timesHaveClock || dates.anyTime();
    if (roles.dateColumn != kNoColumn) table.dateOrder = seriesDates.Order();
    // table is a member, so without the move it would be copied; afterwards the state is spent.
    return std::move(table);
  }
};

PriceTableReader::PriceTableReader(std::string sourceName, ReadOptions options, RowConsumer *consumer)
    : state_(new State(std::move(sourceName), std::move(options), consumer)) {}

// Defined here because unique_ptr needs the complete State to delete it.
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
  // Thrown after the handler has ended, since building the message takes memory too. fields and
  // rows are references, so they tell where the reading stood when it failed.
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
    // The next read overwrites the buffer, so nothing may keep a view into it once Feed returns.
    if (got > 0) reader.Feed(std::string_view(buffer.data(), got));
    // A short read is the end or an error. A file of exactly 65536 bytes takes a second read,
    // which gives 0.
    if (got < buffer.size()) break;
  }
  // Checked before Finish, so that a file cut off by a read error is not returned as a whole one.
  if (std::ferror(file)) throw CannotRead(sourceName);
  return reader.Finish();
}

PriceTable ReadPriceTable(std::string_view bytes, const std::string &sourceName, const ReadOptions &options) {
  PriceTableReader reader(sourceName, options);
  reader.Feed(bytes);
  return reader.Finish();
}

}  // namespace quorvane::tool
