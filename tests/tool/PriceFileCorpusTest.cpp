// The price files of tests/price-files, each with its expected prices or
// error (manifest.json; README.md there says the format), read by the
// reader in this process and by the quorvane command, which must agree with
// the manifest and with each other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "PriceDates.h"
#include "PriceTable.h"
#include "ThousandsMarks.h"
#include "quorvane_prices.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/ScratchFile.h"

namespace {

using nlohmann::json;
using quorvane::tool::InputError;
using quorvane::tool::PriceTable;
using quorvane::tool::ReadOptions;

const std::string kCorpus = QUORVANE_SOURCE_DIR "/tests/price-files/";

// The corpus, and beside it kinds/: files of the kinds analysts download
// (dates in every form, currency signs, titles and comments above the
// header), each read right or refused naming the flag that settles it.
const char *const kManifests[] = {"", "kinds/"};

json Manifest(const std::string &dir) {
  std::ifstream in(kCorpus + dir + "manifest.json");
  return json::parse(in);
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const std::string dir : kManifests) {
    const json manifest = Manifest(dir);
    for (const json &c : manifest["cases"]) names.push_back(dir + c["name"].get<std::string>());
  }
  return names;
}

// A case by its name (kinds/ before the names of that manifest), its file
// made a path from the corpus.
json CaseNamed(const std::string &name) {
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const json manifest = Manifest(dir);
  for (json c : manifest["cases"]) {
    if (c["name"] == name.substr(dir.size())) {
      c["file"] = dir + c["file"].get<std::string>();
      return c;
    }
  }
  return nullptr;
}

// The command's flags as the reader's options, as the command reads them.
ReadOptions OptionsOf(const json &flags) {
  ReadOptions options;
  options.keepTimes = true;
  std::vector<std::string> words = flags.get<std::vector<std::string>>();
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &flag = words[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= words.size()) ADD_FAILURE() << flag << " without its value";
      return i + 1 < words.size() ? words[++i] : std::string();
    };
    if (flag == "--column") {
      options.column = value();
      options.columnGiven = true;
    } else if (flag == "--by") {
      options.by = value();
    } else if (flag == "--thousands") {
      options.thousands = std::string(quorvane::tool::ThousandsMarkNamed(value()));
    } else if (flag == "--date-format") {
      options.dateFormat = value();
    } else if (flag == "--delimiter") {
      options.delimiter = value().at(0);
    } else if (flag == "--decimal-comma") {
      options.decimalComma = true;
    } else if (flag == "--no-header") {
      options.noHeader = true;
    } else if (flag == "--newest-first") {
      options.newestFirst = true;
    } else if (flag == "--sort") {
      options.sort = true;
    } else if (flag == "--skip-rows") {
      options.skipRows = std::stoul(value());
    } else if (flag == "--strict") {
      options.strict = true;
    } else {
      ADD_FAILURE() << "a flag the corpus runner does not know: " << flag;
    }
  }
  if (options.noHeader && options.columnGiven) options.priceColumnNumber = std::stoul(options.column);
  return options;
}

// The command's flags as the C interface's options, and the strings they point into.
struct CommandFlags {
  std::vector<std::string> words;
  QuorvanePriceOptions options{};
};

void FillOptions(CommandFlags &flags) {
  QuorvanePriceOptions &o = flags.options;
  const std::vector<std::string> &words = flags.words;
  const char *column = nullptr;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &flag = words[i];
    const char *next = i + 1 < words.size() ? words[i + 1].c_str() : "";
    if (flag == "--column")
      column = next, ++i;
    else if (flag == "--by")
      o.by = next, ++i;
    else if (flag == "--thousands")
      o.thousands = next, ++i;
    else if (flag == "--date-format")
      o.date_format = next, ++i;
    else if (flag == "--delimiter")
      o.delimiter = next[0], ++i;
    else if (flag == "--skip-rows")
      o.skip_rows = std::stoull(next), ++i;
    else if (flag == "--decimal-comma")
      o.decimal_comma = 1;
    else if (flag == "--no-header")
      o.no_header = 1;
    else if (flag == "--newest-first")
      o.newest_first = 1;
    else if (flag == "--sort")
      o.sort = 1;
    else if (flag == "--strict")
      o.strict = 1;
  }
  if (o.no_header && column != nullptr) {
    o.column_number = static_cast<uint32_t>(std::stoul(column));
  } else {
    o.column = column;
  }
}

// The nearest float to the nearest double to exact decimal text, by the C
// library (correctly rounded), apart from the reader's own parsing.
uint32_t FloatBits(const std::string &text) {
  const auto value = static_cast<float>(std::strtod(text.c_str(), nullptr));
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint32_t BitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What the message of an error case must hold: the file and line, the
// column, the line before, the flag and the text.
void ExpectMessage(const std::string &message, const std::string &file, const json &error) {
  const std::string where =
      error["line"].is_null() ? file + ": " : file + ":" + std::to_string(error["line"].get<int>()) + ": ";
  EXPECT_EQ(0u, message.find(where)) << message;
  if (!error["column"].is_null()) {
    EXPECT_NE(std::string::npos, message.find("column " + std::to_string(error["column"].get<int>()))) << message;
  }
  if (error.contains("before_line")) {
    EXPECT_NE(std::string::npos, message.find("line " + std::to_string(error["before_line"].get<int>()))) << message;
  }
  if (!error["flag"].is_null()) {
    EXPECT_NE(std::string::npos, message.find(error["flag"].get<std::string>())) << message;
  }
  EXPECT_NE(std::string::npos, message.find(error["text"].get<std::string>())) << message;
}

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ShellQuoted(const std::string &word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The fields of one CSV line as the command writes them (quoted where needed).
std::vector<std::string> SplitCsv(const std::string &line, char delimiter) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The delimiters the command's output may have: the input's.
const char kOutputDelimiters[] = ",;\t|";

class PriceFile : public testing::TestWithParam<std::string> {};

TEST_P(PriceFile, ReadsAsTheManifestSays) {
  const json c = CaseNamed(GetParam());
  ASSERT_FALSE(c.is_null());
  const std::string path = kCorpus + c["file"].get<std::string>();
  const ReadOptions options = OptionsOf(c["flags"]);

  // Through the C interface.
  CommandFlags flags;
  flags.words = c["flags"].get<std::vector<std::string>>();
  FillOptions(flags);
  std::unique_ptr<QuorvanePriceTable, void (*)(QuorvanePriceTable *)> read(
      QuorvanePricesReadFile(path.c_str(), &flags.options), QuorvanePricesFree);
  ASSERT_NE(nullptr, read);
  const QuorvanePriceError *failure = QuorvanePricesError(read.get());
  const std::string error = failure != nullptr ? failure->message : "";
  // The same file through the reader's C++ door gives the same message.
  std::string cxxError;
  {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file) << path;
    try {
      quorvane::tool::ReadPriceTable(file, path, options);
    } catch (const InputError &e) {
      cxxError = e.what();
    }
    std::fclose(file);
  }
  EXPECT_EQ(cxxError, error);
  const size_t rowCount = failure == nullptr ? static_cast<size_t>(QuorvanePricesRows(read.get())) : 0;
  std::vector<double> values;
  std::vector<int64_t> times;
  if (failure == nullptr) {
    values.assign(QuorvanePricesValues(read.get()), QuorvanePricesValues(read.get()) + rowCount);
    if (QuorvanePricesTimes(read.get()) != nullptr) {
      times.assign(QuorvanePricesTimes(read.get()), QuorvanePricesTimes(read.get()) + rowCount);
    }
  }
  if (c.contains("error")) {
    ASSERT_NE(nullptr, failure) << "read, but the manifest expects an error";
    ExpectMessage(error, path, c["error"]);
    const json &expected = c["error"];
    EXPECT_EQ(expected["kind"].get<std::string>(), failure->kind) << error;
    EXPECT_EQ(expected["line"].is_null() ? 0 : expected["line"].get<int64_t>(), failure->line) << error;
    EXPECT_EQ(expected["column"].is_null() ? 0 : expected["column"].get<int32_t>(), failure->column) << error;
    if (!expected["flag"].is_null()) {
      ASSERT_NE(nullptr, failure->flag) << error;
      EXPECT_EQ(0u, expected["flag"].get<std::string>().find(failure->flag)) << error;
    }
  } else {
    ASSERT_EQ(nullptr, failure) << error;
    EXPECT_EQ(c["column"].get<std::string>(), QuorvanePricesPriceName(read.get()));
    std::vector<size_t> rows(rowCount);
    std::iota(rows.begin(), rows.end(), size_t{0});
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return !times.empty() && times[a] < times[b]; });
    const json &prices = c["prices"];
    ASSERT_EQ(prices.size(), rowCount);
    for (size_t k = 0; k < rows.size(); ++k) {
      const double value = values[rows[k]];
      if (prices[k].is_null()) {
        EXPECT_TRUE(std::isnan(value)) << "row " << k;
      } else {
        const double exact = std::strtod(prices[k].get<std::string>().c_str(), nullptr);
        EXPECT_EQ(0, std::memcmp(&exact, &value, sizeof value)) << "row " << k << ": " << value;
      }
    }
    if (c["dates"].is_null()) {
      EXPECT_TRUE(times.empty());
      EXPECT_EQ(nullptr, QuorvanePricesDateName(read.get()));
    } else {
      // With a time anywhere in the column, every date-time shows one.
      bool withTime = false;
      for (const json &date : c["dates"]) withTime = withTime || date.get<std::string>().size() > 10;
      std::vector<std::string> dates;
      for (size_t row : rows) dates.push_back(quorvane::tool::IsoDateTime(times.at(row), withTime));
      EXPECT_EQ(c["dates"].get<std::vector<std::string>>(), dates);
    }
    if (c.contains("symbols")) {
      const uint32_t *groups = QuorvanePricesGroups(read.get());
      ASSERT_NE(nullptr, groups);
      std::vector<std::string> symbols;
      for (size_t row : rows) symbols.emplace_back(QuorvanePricesGroupName(read.get(), groups[row]));
      EXPECT_EQ(c["symbols"].get<std::vector<std::string>>(), symbols);
    }
  }

  // The command, on the same file with the same flags.
  std::string stem = GetParam();
  std::replace(stem.begin(), stem.end(), '/', '-');
  // Files of this run's own, removed afterwards.
  const ScratchFile outFile("corpus-" + stem + ".out"), errFile("corpus-" + stem + ".err");
  const std::string &out = outFile.path(), &err = errFile.path();
  std::string command = ShellQuoted(QUORVANE_TOOL_PATH);
  for (const json &word : c["flags"]) command += " " + ShellQuoted(word.get<std::string>());
  command += " " + ShellQuoted(path) + " > " + ShellQuoted(out) + " 2> " + ShellQuoted(err);
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string stderrText = Slurp(err), stdoutText = Slurp(out);
  if (c.contains("error")) {
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_EQ("quorvane: " + error + "\n", stderrText);  // the same message as the reader's
    EXPECT_TRUE(stdoutText.empty());
    return;
  }
  ASSERT_EQ(0, WEXITSTATUS(status)) << stderrText;
  // Its price column, row by row, holds the nearest floats of the C
  // interface's doubles, bit for bit.
  std::istringstream lines(stdoutText);
  std::string line;
  std::getline(lines, line);
  const char delimiter =
      *std::find_first_of(line.begin(), line.end(), std::begin(kOutputDelimiters), std::end(kOutputDelimiters) - 1);
  const std::vector<std::string> names = SplitCsv(line, delimiter);
  const auto priceField = static_cast<size_t>(QuorvanePricesLabelCount(read.get()));
  ASSERT_LT(priceField, names.size());
  EXPECT_EQ(QuorvanePricesPriceName(read.get()), names[priceField]);
  size_t row = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(row, rowCount);
    std::string price = SplitCsv(line, delimiter).at(priceField);
    std::replace(price.begin(), price.end(), ',', '.');
    if (std::isnan(values[row])) {
      EXPECT_EQ("", price) << "row " << row;
    } else {
      EXPECT_EQ(BitsOf(static_cast<float>(values[row])), FloatBits(price)) << "row " << row << ": " << price;
    }
    ++row;
  }
  EXPECT_EQ(rowCount, row);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PriceFile, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string> &param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

}  // namespace
