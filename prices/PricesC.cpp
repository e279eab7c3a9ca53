// The C interface of the price reader: the options as the command's flags
// fill them, the table's columns as arrays, and a refusal as the command's
// message with its parts (line, column, flag) taken apart for hosts.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "prices/LabelStore.h"
#include "prices/PriceTable.h"
#include "prices/SystemErrors.h"
#include "prices/ThousandsMarks.h"
#include "quorvane_prices.h"

using quorvane::tool::InputError;
using quorvane::tool::PriceTable;
using quorvane::tool::ReadOptions;

// Holds either a table that was read or, with failed set, a refusal beside an empty table. The
// strings live here because error hands out raw pointers into them, so a filled object must stay
// in place with its strings unchanged until QuorvanePricesFree.
struct QuorvanePriceTable {
  PriceTable table;
  std::vector<std::string> labels;  // made on the first QuorvanePricesLabel, rows * labelNames
  bool labelsMade = false;
  bool failed = false;
  std::string message, kind, flag, columnName;
  QuorvanePriceError error{};
};

namespace {

// Throws InputError of kind "usage" for settings that contradict each other. Null options give the
// defaults, yet times and values are kept even then, since QuorvanePricesTimes and
// QuorvanePricesValues hand those arrays out.
ReadOptions OptionsOf(const QuorvanePriceOptions *given) {
  ReadOptions options;
  options.keepTimes = true;
  options.keepValues = true;
  if (given == nullptr) return options;
  if (given->column != nullptr) {
    options.column = given->column;
    options.columnGiven = true;
  }
  options.noHeader = given->no_header != 0;
  options.priceColumnNumber = given->column_number;
  options.strict = given->strict != 0;
  options.newestFirst = given->newest_first != 0;
  options.sort = given->sort != 0;
  options.decimalComma = given->decimal_comma != 0;
  options.decimalPoint = given->decimal_point != 0;
  if (options.decimalComma && options.decimalPoint) {
    throw InputError("a decimal comma and a decimal point at once", "usage");
  }
  options.delimiter = given->delimiter;
  if (given->thousands != nullptr) {
    options.thousands = std::string(quorvane::tool::ThousandsMarkNamed(given->thousands));
    // An empty answer is taken as an unknown name; let through, it would mean no grouping mark at
    // all.
    if (options.thousands.empty()) {
      throw InputError(std::string("--thousands: \"") + given->thousands + "\" is none of the grouping marks", "usage");
    }
  }
  if (given->by != nullptr) options.by = given->by;
  if (given->date_format != nullptr) options.dateFormat = given->date_format;
  options.skipRows = given->skip_rows;
  if (given->max_rows != 0) options.maxRows = given->max_rows;
  if (given->max_bytes != 0) options.maxTableBytes = given->max_bytes;
  if (options.sort && options.newestFirst) {
    throw InputError("--sort puts the rows in time order, oldest first: it cannot take --newest-first", "usage");
  }
  // Catches only a comma the host asked for: with delimiter 0 the separator is not known until the
  // header line is read.
  if (options.decimalComma && options.delimiter == ',') {
    throw InputError("--decimal-comma cannot be read in a comma-separated file", "usage");
  }
  return options;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number at text[at], moved past.
int64_t NumberAt(const std::string &text, size_t &at) {
  // The bound is tested before each digit, so value is below 2^50, about 1.1e15, when it is
  // multiplied by ten and cannot overflow. A longer run of digits leaves at in the middle of it.
  int64_t value = 0;
  while (at < text.size() && IsDigit(text[at]) && value < (int64_t{1} << 50)) value = value * 10 + (text[at++] - '0');
  return value;
}

// The command's message taken apart: "SOURCE:LINE: column C ("Name"): ...",
// the flag that settles it (the first it names), an earlier line it names.
void Fill(QuorvanePriceTable &result, const std::string &source, const InputError &error) {
  result.failed = true;
  result.message = error.what();
  result.kind = error.kind();
  QuorvanePriceError &e = result.error;
  e = QuorvanePriceError{};
  size_t at = result.message.compare(0, source.size(), source) == 0 ? source.size() : 0;
  // AtLine writes "source: message" when there is no line, so a digit right after the colon marks
  // one. For "p.csv:12: column 3 ("Close"): ..." line becomes 12 and rest starts at the second
  // colon.
  if (at > 0 && at + 1 < result.message.size() && result.message[at] == ':' && IsDigit(result.message[at + 1])) {
    ++at;
    e.line = NumberAt(result.message, at);
  }
  const std::string rest = result.message.substr(at);
  // In that example the prefix takes 9 characters, column becomes 3 and columnName becomes Close.
  // Without the closing mark the name stays empty.
  if (rest.compare(0, 9, ": column ") == 0) {
    size_t k = 9;
    e.column = static_cast<int32_t>(NumberAt(rest, k));
    if (rest.compare(k, 3, " (\"") == 0) {
      const size_t end = rest.find("\")", k + 3);
      if (end != std::string::npos) result.columnName = rest.substr(k + 3, end - k - 3);
    }
  }
  for (size_t found = rest.find("line "); found != std::string::npos; found = rest.find("line ", found + 5)) {
    size_t k = found + 5;
    if (k < rest.size() && IsDigit(rest[k]) && (found == 0 || rest[found - 1] == ' ' || rest[found - 1] == '(')) {
      e.before_line = NumberAt(rest, k);
      break;
    }
  }
  // A flag must open the text or follow a space or bracket, and needs a letter or hyphen after its
  // first two hyphens. It ends at the first other character, so "--sort)" gives --sort.
  for (size_t found = rest.find("--"); found != std::string::npos; found = rest.find("--", found + 2)) {
    if (found > 0 && rest[found - 1] != ' ' && rest[found - 1] != '(') continue;
    size_t end = found + 2;
    while (end < rest.size() && (std::islower(static_cast<unsigned char>(rest[end])) || rest[end] == '-')) ++end;
    if (end > found + 2) {
      result.flag = rest.substr(found, end - found);
      break;
    }
  }
  // Taken last, when the strings have their final contents: a later change could move their
  // characters. A column with a number but no name gets an empty name, not null.
  e.message = result.message.c_str();
  e.kind = result.kind.c_str();
  e.flag = result.flag.empty() ? nullptr : result.flag.c_str();
  e.column_name = result.columnName.empty() && e.column == 0 ? nullptr : result.columnName.c_str();
}

// Runs read and turns what it throws into a result, so that no exception of the reading crosses
// into C. A null return carries no explanation; an ordinary failure is a result that
// QuorvanePricesError explains and that QuorvanePricesFree must release too.
template <typename Read>
QuorvanePriceTable *Reading(const std::string &source, Read &&read) {
  auto *result = new (std::nothrow) QuorvanePriceTable;
  if (result == nullptr) return nullptr;
  try {
    try {
      result->table = read();
    } catch (const InputError &error) {
      // InputError comes first because it is itself a std::exception and would lose its own kind
      // in the last branch.
      Fill(*result, source, error);
    } catch (const std::bad_alloc &) {
      Fill(*result, source, InputError(source + ": out of memory", "limit"));
    } catch (const std::exception &error) {
      Fill(*result, source, InputError(source + ": " + error.what(), "input"));
    }
  } catch (...) {  // no memory even for the message
    delete result;
    return nullptr;
  }
  return result;
}

}  // namespace

extern "C" {

QuorvanePriceTable *QUORVANE_PRICES_CALL QuorvanePricesReadFile(const char *path, const QuorvanePriceOptions *options) {
  const std::string source = path != nullptr ? path : "";
  return Reading(source, [&] {
    // The options are checked before the file is opened, and inside Reading's call, so a bad flag
    // comes back as a refusal.
    const ReadOptions read = OptionsOf(options);
    std::FILE *file = std::fopen(source.c_str(), "rb");
    if (file == nullptr) throw quorvane::tool::CannotRead(source);
    try {
      PriceTable table = quorvane::tool::ReadPriceTable(file, source, read);
      std::fclose(file);
      return table;
    } catch (...) {
      std::fclose(file);
      throw;
    }
  });
}

QuorvanePriceTable *QUORVANE_PRICES_CALL QuorvanePricesReadBuffer(const void *bytes, size_t size, const char *name,
                                                                  const QuorvanePriceOptions *options) {
  const std::string source = name != nullptr ? name : "<buffer>";
  return Reading(source, [&] {
    const ReadOptions read = OptionsOf(options);
    return quorvane::tool::ReadPriceTable(std::string_view(static_cast<const char *>(bytes), size), source, read);
  });
}

void QUORVANE_PRICES_CALL QuorvanePricesFree(QuorvanePriceTable *table) { delete table; }

const QuorvanePriceError *QUORVANE_PRICES_CALL QuorvanePricesError(const QuorvanePriceTable *table) {
  return table->failed ? &table->error : nullptr;
}

int64_t QUORVANE_PRICES_CALL QuorvanePricesRows(const QuorvanePriceTable *table) {
  return static_cast<int64_t>(table->table.rows());
}

const double *QUORVANE_PRICES_CALL QuorvanePricesValues(const QuorvanePriceTable *table) {
  return table->table.values.data();
}

const int64_t *QUORVANE_PRICES_CALL QuorvanePricesTimes(const QuorvanePriceTable *table) {
  return table->table.dateName.empty() || table->failed ? nullptr : table->table.times.data();
}

const char *QUORVANE_PRICES_CALL QuorvanePricesPriceName(const QuorvanePriceTable *table) {
  return table->table.priceName.c_str();
}

const char *QUORVANE_PRICES_CALL QuorvanePricesDateName(const QuorvanePriceTable *table) {
  return table->table.dateName.empty() ? nullptr : table->table.dateName.c_str();
}

const uint32_t *QUORVANE_PRICES_CALL QuorvanePricesGroups(const QuorvanePriceTable *table) {
  return table->table.groups.empty() ? nullptr : table->table.groups.data();
}

uint32_t QUORVANE_PRICES_CALL QuorvanePricesGroupCount(const QuorvanePriceTable *table) {
  return table->table.groups.empty() ? 0 : table->table.groupCount;
}

const char *QUORVANE_PRICES_CALL QuorvanePricesGroupName(const QuorvanePriceTable *table, uint32_t group) {
  return group < table->table.groupNames.size() ? table->table.groupNames[group].c_str() : nullptr;
}

int32_t QUORVANE_PRICES_CALL QuorvanePricesLabelCount(const QuorvanePriceTable *table) {
  return static_cast<int32_t>(table->table.labelNames.size());
}

const char *QUORVANE_PRICES_CALL QuorvanePricesLabelName(const QuorvanePriceTable *table, int32_t k) {
  const auto &names = table->table.labelNames;
  return k >= 0 && static_cast<size_t>(k) < names.size() ? names[static_cast<size_t>(k)].c_str() : nullptr;
}

// Makes the strings of all labels at the first valid request and answers from them afterwards.
// That request writes to the table through a const pointer, so first calls on one table must not
// run at the same time.
const char *QUORVANE_PRICES_CALL QuorvanePricesLabel(const QuorvanePriceTable *table, int64_t row, int32_t k) {
  auto &self = const_cast<QuorvanePriceTable &>(*table);
  const size_t count = self.table.labelNames.size();
  if (row < 0 || static_cast<size_t>(row) >= self.table.rows() || k < 0 || static_cast<size_t>(k) >= count) {
    return nullptr;
  }
  if (!self.labelsMade) {
    try {
      quorvane::tool::LabelStore::Reader reader(self.table.labels);
      self.labels.resize(self.table.rows() * count);
      // The reader gives the labels in sequence, so they must have been stored row by row, as the
      // index below assumes: with 3 labels a row, row 2 and k 1 is entry 7.
      for (std::string &label : self.labels) label.assign(reader.Next());
    } catch (const std::bad_alloc &) {
      // labelsMade stays false, so a later call tries again.
      self.labels.clear();
      return nullptr;
    }
    self.labelsMade = true;
  }
  return self.labels[static_cast<size_t>(row) * count + static_cast<size_t>(k)].c_str();
}

}  // extern "C"
