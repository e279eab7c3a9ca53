// The quorvane command's CSV rules: reading prices as CSV files write them,
// choosing the price column, and the output table.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "IndicatorTable.h"
#include "PriceDates.h"
#include "PriceNumber.h"
#include "PriceTable.h"
#include "quorvane.h"
#include "tests/support/ExactCompare.h"

namespace {

using quorvane::tool::InputError;
using quorvane::tool::ParsePrice;
using quorvane::tool::PriceTable;
using quorvane::tool::ReadOptions;

TEST(ParsePrice, ReadsNumbersAsCsvFilesWriteThem) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *text;
    float value;
  };
  const Case cases[] = {
      {"12.5", 12.5f},  {" 12.5 ", 12.5f}, {"\t-3", -3.0f},   {"+7.25", 7.25f},
      {"1e3", 1000.0f}, {"2.5E-1", 0.25f}, {".5", 0.5f},      {"5.", 5.0f},
      {"0.1", 0.1f},    {"inf", inf},      {"-inf", -inf},    {"Infinity", inf},
      {"+INF", inf},    {"1e-50", 0.0f},   {"-1e-50", -0.0f}, {"3.4028234e38", 3.4028234e38f},
  };
  for (const Case &c : cases) {
    const auto value = ParsePrice(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_TRUE(exact::SameBits(c.value, *value)) << c.text;
  }
  EXPECT_TRUE(std::isnan(ParsePrice("nan").value()));
  EXPECT_TRUE(std::isnan(ParsePrice("NaN").value()));
  for (const char *bad : {"", "  ", "abc", "1,5", "12.5x", "--1", "+-1", "0x10", "1e39", "1 2", "$5"}) {
    EXPECT_FALSE(ParsePrice(bad).has_value()) << '"' << bad << '"';
  }
}

// Beyond the range of a float, and of a double too: a large number is too
// large whatever its size, a small one is a zero of its sign.
TEST(ParsePrice, TellsNumbersTooLargeFromNumbersTooSmall) {
  const std::string digits310 = "1" + std::string(309, '0');
  const std::string tiny400 = "0." + std::string(399, '0') + "1";
  for (const std::string &large :
       {std::string("1e39"), std::string("1e309"), std::string("-1e400"), digits310, "-" + digits310,
        std::string("1.797693134862316e308"), std::string("0.00001e99999999999999999999"), std::string(" +3.5e38 ")}) {
    EXPECT_FALSE(ParsePrice(large).has_value()) << large;
    EXPECT_TRUE(quorvane::tool::IsNumberTooLargeForFloat(large)) << large;
  }
  struct Case {
    std::string text;
    float value;
  };
  const Case small[] = {{"1e-400", 0.0f},
                        {"-1e-400", -0.0f},
                        {tiny400, 0.0f},
                        {"-" + tiny400, -0.0f},
                        {"12345e-99999999999999999999", 0.0f},
                        {"-.5e-50", -0.0f}};
  for (const Case &c : small) {
    const auto value = ParsePrice(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_TRUE(exact::SameBits(c.value, *value)) << c.text;
    EXPECT_FALSE(quorvane::tool::IsNumberTooLargeForFloat(c.text)) << c.text;
  }
  for (const char *other : {"abc", "", "1e", "3.4028234e38"}) {
    EXPECT_FALSE(quorvane::tool::IsNumberTooLargeForFloat(other)) << other;
  }
}

// Grouped numbers by the mark --thousands names, and the texts that could be
// read two ways without it.
TEST(ParsePrice, ReadsGroupedNumbersAndTellsWhatCouldBeReadTwoWays) {
  using quorvane::tool::NumberMarks;
  using quorvane::tool::PriceKind;
  const std::string nnbsp = "\xe2\x80\xaf";
  auto marks = [](std::string thousands, bool commaDelimited, bool decimalComma = false) {
    NumberMarks m;
    m.thousands = std::move(thousands);
    m.commaDelimited = commaDelimited;
    m.decimalComma = decimalComma;
    return m;
  };
  const NumberMarks semicolon = marks("", false), comma = marks("", true), forced = marks("", false, true);
  struct Case {
    std::string text;
    NumberMarks marks;
    PriceKind kind;
    float value;
  };
  const Case cases[] = {
      {"1,234.56", marks(",", true), PriceKind::Number, 1234.56f},
      {"1,234,567.25", marks(",", true), PriceKind::Number, 1234567.25f},
      {"-1,234", marks(",", true), PriceKind::Number, -1234.0f},
      {"1.240", marks(",", false), PriceKind::Number, 1.24f},
      {"1.234,56", marks(".", false), PriceKind::Number, 1234.56f},
      {"1.240", marks(".", false), PriceKind::Number, 1240.0f},
      {"1'234.56", marks("'", false), PriceKind::Number, 1234.56f},
      {"1'234,5", marks("'", false), PriceKind::Number, 1234.5f},
      {"1 234,56", marks(" ", false), PriceKind::Number, 1234.56f},
      {"1" + nnbsp + "000" + nnbsp + "000", marks(nnbsp, false), PriceKind::Number, 1e6f},
      {"999", marks(",", true), PriceKind::Number, 999.0f},
      {"1,23.5", marks(",", true), PriceKind::BadGroups, 0},
      {"1234,567", marks(",", true), PriceKind::BadGroups, 0},
      {"12,34", marks(",", true), PriceKind::BadGroups, 0},
      {"1.5", marks(".", false), PriceKind::BadGroups, 0},
      {"1.240", semicolon, PriceKind::AmbiguousPoint, 1.24f},
      {"-12.500", semicolon, PriceKind::AmbiguousPoint, -12.5f},
      {"1,240", semicolon, PriceKind::AmbiguousComma, 1.24f},
      {"1,25", semicolon, PriceKind::Number, 1.25f},
      {"1.25", semicolon, PriceKind::Number, 1.25f},
      {"1234.567", semicolon, PriceKind::Number, 1234.567f},
      {"1.2400", semicolon, PriceKind::Number, 1.24f},
      {"1.234,56", semicolon, PriceKind::Grouped, 0},
      {"1,234.56", semicolon, PriceKind::Grouped, 0},
      {"1.234.567", semicolon, PriceKind::Grouped, 0},
      {"1'234", semicolon, PriceKind::Grouped, 0},
      {"1 234,5", semicolon, PriceKind::Grouped, 0},
      {"1,2,5", semicolon, PriceKind::NotNumber, 0},
      {"1.240", comma, PriceKind::Number, 1.24f},
      {"1,240", comma, PriceKind::Grouped, 0},
      {"1,5", comma, PriceKind::NotNumber, 0},
      {"1,240", forced, PriceKind::Number, 1.24f},
      {"1.240", forced, PriceKind::AmbiguousPoint, 1.24f},
      {"1e39", semicolon, PriceKind::TooLarge, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " with --thousands \"" + c.marks.thousands + "\"");
    const quorvane::tool::PriceReading reading = quorvane::tool::ReadPriceText(c.text, c.marks);
    EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(reading.kind));
    if (c.kind == PriceKind::Number || c.kind == PriceKind::AmbiguousPoint || c.kind == PriceKind::AmbiguousComma) {
      EXPECT_TRUE(exact::SameBits(c.value, static_cast<float>(reading.value))) << reading.value;
    }
  }
  // Which decimal mark a number shows, as the file's evidence.
  EXPECT_TRUE(quorvane::tool::ReadPriceText("1,25", semicolon).decimalComma);
  EXPECT_TRUE(quorvane::tool::ReadPriceText("1.25", semicolon).decimalPoint);
  EXPECT_FALSE(quorvane::tool::ReadPriceText("1.240", semicolon).decimalPoint);
  EXPECT_FALSE(quorvane::tool::ReadPriceText("125", semicolon).decimalPoint);
}

PriceTable Read(const std::string &bytes, ReadOptions options = {}) {
  return quorvane::tool::ReadPriceTable(bytes, "test.csv", options);
}

// Every row's label fields, as the output writes them back.
std::vector<std::vector<std::string>> Labels(const PriceTable &table) {
  std::vector<std::vector<std::string>> rows;
  quorvane::tool::LabelStore::Reader reader(table.labels);
  for (size_t i = 0; i < table.rows(); ++i) {
    rows.emplace_back();
    for (size_t k = 0; k < table.labelNames.size(); ++k) rows.back().emplace_back(reader.Next());
  }
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(PriceTable, ReadsQuotedFieldsLineEndsAndAByteOrderMark) {
  const PriceTable table = Read("\xEF\xBB\xBF\"Name\",\"Close\"\r\n\"x y\",\" 1.5 \"\r\n\"a, \"\"b\"\"\",2\r\n");
  EXPECT_TRUE(table.hasHeader);
  EXPECT_EQ(std::vector<std::string>{"Name"}, table.labelNames);
  EXPECT_EQ("Close", table.priceName);
  EXPECT_EQ((std::vector<float>{1.5f, 2.0f}), table.prices);
  EXPECT_EQ((Rows{{"x y"}, {"a, \"b\""}}), Labels(table));
}

TEST(PriceTable, ChoosesThePriceColumn) {
  struct Case {
    const char *what;
    std::string bytes;
    ReadOptions options;
    std::vector<float> prices;
    bool labels;
  };
  ReadOptions named;
  named.column = "OPEN";
  named.columnGiven = true;
  const Case cases[] = {
      {"close, in any case", "label,open,CLOSE\nd,1,2\n", {}, {2.0f}, true},
      {"named column", "label,open,close\nd,1,2\n", named, {1.0f}, true},
      {"the one numeric column", "label,price,note\nd,3,x\n", {}, {3.0f}, true},
      {"price first: no labels", "close,note\n4,d\n", {}, {4.0f}, false},
      {"no header, one number a line", "1\n2\n\n3", {}, {1.0f, 2.0f, 3.0f}, false},
      {"header only", "label,close\n", {}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PriceTable table = Read(c.bytes, c.options);
    EXPECT_EQ(c.prices, table.prices);
    EXPECT_EQ(c.labels, !table.labelNames.empty());
  }
}

TEST(PriceTable, MessagesNameTheLineAndTheColumn) {
  struct Case {
    std::string bytes;
    std::string message;
    ReadOptions options = {};
  };
  ReadOptions strict;
  strict.strict = true;
  const Case cases[] = {
      {"label,close\n\nd,1\nd,x\n", "test.csv:4: column 2 (\"close\"): \"x\" is not a number"},
      {"label,close\nd, \n", "test.csv:2: column 2 (\"close\"): the price is empty (--strict)", strict},
      {"", "test.csv: is empty"},
      {"label,open,high\nd,1,2\n", "test.csv:1: no column named \"close\", and 2 numeric columns"},
  };
  for (const Case &c : cases) {
    try {
      Read(c.bytes, c.options);
      ADD_FAILURE() << "no error for " << c.bytes;
    } catch (const InputError &error) {
      EXPECT_EQ(0u, std::string(error.what()).find(c.message)) << error.what();
    }
  }
}

TEST(IndicatorTable, NewestFirstRowsKeepTheFileOrder) {
  std::vector<float> oldestFirst;
  for (int i = 0; i < 60; ++i) oldestFirst.push_back(static_cast<float>(std::sin(i * 0.3)));
  std::vector<float> newestFirst(oldestFirst.rbegin(), oldestFirst.rend());
  const std::vector<float> given = newestFirst;
  const auto forward = quorvane::tool::ComputeIndicators(oldestFirst, 10, {}, false);
  const auto backward = quorvane::tool::ComputeIndicators(newestFirst, 10, {}, true);
  std::vector<float> reversed(backward.phasor.rbegin(), backward.phasor.rend());
  EXPECT_TRUE(exact::SameBits(forward.phasor, reversed));
  EXPECT_TRUE(std::isnan(backward.phasor.back()));  // the oldest rows are the warm-up
  EXPECT_FALSE(std::isnan(backward.phasor.front()));
  EXPECT_TRUE(exact::SameBits(given, newestFirst));  // the prices are put back as they were
}

}  // namespace

namespace {

using quorvane::tool::ComputeIndicators;
using quorvane::tool::DateOrder;
using quorvane::tool::IndicatorSeries;

std::string ErrorOf(const std::string &bytes, const ReadOptions &options = {}) {
  try {
    Read(bytes, options);
  } catch (const InputError &error) {
    return error.what();
  }
  return "(no error)";
}

// The same source fed one byte at a time: line ends, quotes and the header
// line split across pieces read as in one piece.
PriceTable ReadByteByByte(const std::string &bytes, const ReadOptions &options = {}) {
  quorvane::tool::PriceTableReader reader("test.csv", options);
  for (char c : bytes) reader.Feed(std::string_view(&c, 1));
  return reader.Finish();
}

std::string ErrorByteByByte(const std::string &bytes, const ReadOptions &options = {}) {
  try {
    ReadByteByByte(bytes, options);
  } catch (const InputError &error) {
    return error.what();
  }
  return "(no error)";
}

std::vector<float> Series(int n, double step) {
  std::vector<float> prices;
  for (int i = 0; i < n; ++i) prices.push_back(static_cast<float>(100.0 + 5.0 * std::sin(i * step) + 0.01 * i));
  return prices;
}

TEST(MissingPrices, EverySpellingIsReadAsNaNAndStrictRefusesThem) {
  for (const char *missing : {"", " ", "null", "NULL", "Null", "NA", "na", "N/A", "n/a", "#N/A", "NaN", "nan", "-",
                              " null ", "-nan", "+NaN"}) {
    SCOPED_TRACE(std::string("\"") + missing + "\"");
    const PriceTable table = Read(std::string("label,close\nd1,1\nd2,") + missing + "\nd3,3\n");
    ASSERT_EQ(3u, table.rows());
    EXPECT_TRUE(std::isnan(table.prices[1]));
    EXPECT_TRUE(exact::SameBits(3.0f, table.prices[2]));
    ReadOptions strict;
    strict.strict = true;
    EXPECT_EQ(0u, ErrorOf(std::string("label,close\nd1,1\nd2,") + missing + "\n", strict).find("test.csv:3: column 2"));
  }
  for (const char *price : {"nul", "n", "NAN1", "--", "#N/A!"}) {
    EXPECT_NE(std::string::npos, ErrorOf(std::string("close\n1\n") + price + "\n").find("is not a number")) << price;
  }
}

// Rows whose window (the period prices ending at them) holds a missing or
// non-finite price have no values; every other row has the library's, bit
// for bit, as the library gives them for the same series.
TEST(MissingPrices, WindowsHoldingOneHaveNoValues) {
  constexpr int32_t period = 10;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    std::vector<int> bad;
    float value;
  };
  const Case cases[] = {
      {"one missing price", {40}, nan}, {"two, close together", {30, 33}, nan},
      {"an infinite price", {50}, inf}, {"in the warm-up", {3}, nan},
      {"the last row", {79}, nan},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> prices = Series(80, 0.4);
    for (int i : c.bad) prices[static_cast<size_t>(i)] = c.value;
    const std::vector<float> given = prices;
    const IndicatorSeries series = ComputeIndicators(prices, period, {}, false);
    IndicatorSeries library;
    for (auto [function, out] :
         {std::pair{PhasorIndicator, &library.phasor}, std::pair{TrendState, &library.trendState}}) {
      out->assign(prices.size(), nan);
      function(given.data(), period, static_cast<int32_t>(given.size()), out->data());
    }
    library.cyclePeriod.assign(prices.size(), nan);
    CyclePeriods(given.data(), period, static_cast<int32_t>(given.size()), library.cyclePeriod.data());
    for (size_t i = 0; i < prices.size(); ++i) {
      bool windowHoldsBad = false;
      for (int b : c.bad)
        windowHoldsBad = windowHoldsBad || (b <= static_cast<int>(i) && static_cast<int>(i) - b < period);
      for (auto [got, expected] :
           {std::pair{&series.phasor, &library.phasor}, std::pair{&series.cyclePeriod, &library.cyclePeriod},
            std::pair{&series.trendState, &library.trendState}}) {
        if (windowHoldsBad) {
          EXPECT_TRUE(std::isnan((*got)[i])) << "row " << i;
        } else {
          EXPECT_TRUE(exact::SameBits((*expected)[i], (*got)[i])) << "row " << i;
        }
      }
    }
  }
}

TEST(MissingPrices, NewestFirstWindowsRunTowardsTheTopOfTheFile) {
  constexpr int32_t period = 8;
  std::vector<float> prices = Series(50, 0.5);
  prices[20] = std::numeric_limits<float>::quiet_NaN();  // newest first: rows 13 to 20 hold it in their window
  const IndicatorSeries series = ComputeIndicators(prices, period, {}, true);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(i >= 13 && i <= 20, std::isnan(series.phasor[i])) << "row " << i;
  }
}

TEST(PriceTable, FindsTheDelimiterAndReadsDecimalCommas) {
  ReadOptions forcedSemicolon;
  forcedSemicolon.delimiter = ';';
  ReadOptions pipeWithCommas;
  pipeWithCommas.delimiter = '|';
  pipeWithCommas.decimalComma = true;
  struct Case {
    const char *what;
    std::string bytes;
    ReadOptions options;
    char delimiter;
    std::vector<float> prices;
    bool decimalComma;
  };
  const Case cases[] = {
      {"comma", "Label,Close\nd,1.5\n", {}, ',', {1.5f}, false},
      {"semicolon, decimal comma", "Label;Close\nd;101,25\nd;3\n", {}, ';', {101.25f, 3.0f}, true},
      {"semicolon, decimal point", "Label;Close\nd;101.25\n", {}, ';', {101.25f}, false},
      {"tab, decimal comma", "Label\tOpen\tClose\nd\t1\t2,5\n", {}, '\t', {2.5f}, true},
      {"comma before semicolon", "Label,Close;x\nd,2\n", {}, ',', {2.0f}, false},
      {"semicolon before tab", "Label;Close\tx\nd;2\n", {}, ';', {2.0f}, false},
      {"a quoted comma is no delimiter", "\"Label,x\";Close\nd;2\n", {}, ';', {2.0f}, false},
      {"forced", "Label,x;Close\nd,y;2\n", forcedSemicolon, ';', {2.0f}, false},
      {"forced with decimal commas", "Label|Close\nd|7,5\n", pipeWithCommas, '|', {7.5f}, true},
      {"CR line ends", "Date;Close\r2020-01-01;1,5\r2020-01-02;2\r", {}, ';', {1.5f, 2.0f}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const PriceTable &table : {Read(c.bytes, c.options), ReadByteByByte(c.bytes, c.options)}) {
      EXPECT_EQ(c.delimiter, table.delimiter);
      EXPECT_EQ(c.prices, table.prices);
      EXPECT_EQ(c.decimalComma, table.decimalComma);
    }
  }
  // Never a decimal comma in a comma-separated file: 1,5 there is two fields,
  // one more than the header names.
  EXPECT_EQ(0u, ErrorOf("label,close\nd,1,5\n").find("test.csv:2: column 3: has 3 fields, but the header has 2"));
  EXPECT_EQ("test.csv:2: column 2 (\"Close\"): \"1,2,5\" is not a number", ErrorOf("Label;Close\nd;1,2,5\n"));
}

TEST(PriceTable, ColumnNamesAreAlikeAcrossCaseSpaceUnderscoreAndHyphen) {
  const std::string yahoo = "Date,Open,High,Low,Close,Adj Close,Volume\n2020-01-02,1,2,0.5,1.5,1.25,100\n";
  for (const char *name : {"Adj_Close", "adj close", "ADJ-CLOSE", "adj_close", " Adj Close "}) {
    ReadOptions options;
    options.column = name;
    options.columnGiven = true;
    const PriceTable table = Read(yahoo, options);
    EXPECT_EQ((std::vector<float>{1.25f}), table.prices) << name;
    EXPECT_EQ("Adj Close", table.priceName);
  }
  EXPECT_TRUE(quorvane::tool::SameColumnName("Adj Close", "adj-close"));
  EXPECT_FALSE(quorvane::tool::SameColumnName("AdjClose", "adj close"));
}

TEST(PriceTable, KeepsTheColumnsThatIdentifyARow) {
  struct Case {
    const char *what;
    std::string bytes;
    ReadOptions options;
    std::vector<std::string> names;
    Rows labels;
  };
  ReadOptions bySymbol;
  bySymbol.by = "symbol";
  const Case cases[] = {
      {"a Yahoo file: the date, not the other prices",
       "Date,Open,High,Low,Close,Adj Close,Volume\n2020-01-02,1,2,0.5,1.5,1.25,100\n",
       {},
       {"Date"},
       {{"2020-01-02"}}},
      {"symbol and date", "Symbol,Date,Close\nAAA,2020-01-02,1\n", {}, {"Symbol", "Date"}, {{"AAA", "2020-01-02"}}},
      {"a first column of numbers", "Time,Open,Close\n1577923200,1,2\n", {}, {"Time"}, {{"1577923200"}}},
      {"the --by column after the price",
       "Date,Close,Ticker\n2020-01-02,1,AAA\n",
       [] {
         ReadOptions o;
         o.by = "ticker";
         return o;
       }(),
       {"Date", "Ticker"},
       {{"2020-01-02", "AAA"}}},
      {"with --by", "Symbol,Date,Close\nAAA,2020-01-02,1\n", bySymbol, {"Symbol", "Date"}, {{"AAA", "2020-01-02"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PriceTable table = Read(c.bytes, c.options);
    EXPECT_EQ(c.names, table.labelNames);
    EXPECT_EQ(c.labels, Labels(table));
  }
}

// With --by, each symbol's rows are a series of their own, in their order in
// the file, whether the symbols come in blocks or interleaved.
TEST(PriceTable, BySymbolComputesEachSeriesOnItsOwn) {
  const std::vector<float> a = Series(60, 0.3), b = Series(45, 0.7);
  std::string blocks = "Symbol,Bar,Close\n", interleaved = blocks;
  char row[64];
  for (size_t i = 0; i < a.size(); ++i) {
    std::snprintf(row, sizeof row, "AAA,d%zu,%.9g\n", i, static_cast<double>(a[i]));
    blocks += row;
  }
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(row, sizeof row, "BBB,d%zu,%.9g\n", i, static_cast<double>(b[i]));
    blocks += row;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    std::snprintf(row, sizeof row, "AAA,d%zu,%.9g\n", i, static_cast<double>(a[i]));
    interleaved += row;
    if (i < b.size()) {
      std::snprintf(row, sizeof row, "BBB,d%zu,%.9g\n", i, static_cast<double>(b[i]));
      interleaved += row;
    }
  }
  ReadOptions options;
  options.by = "SYMBOL";
  std::vector<float> aPrices = a, bPrices = b;
  for (bool newestFirst : {false, true}) {
    SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
    const IndicatorSeries alone[] = {ComputeIndicators(aPrices, 12, {}, newestFirst),
                                     ComputeIndicators(bPrices, 12, {}, newestFirst)};
    for (const std::string &file : {blocks, interleaved}) {
      PriceTable table = Read(file, options);
      ASSERT_EQ(2u, table.groupCount);
      const IndicatorSeries series = ComputeIndicators(table, 12, {}, newestFirst);
      size_t next[2] = {0, 0};
      for (size_t i = 0; i < table.rows(); ++i) {
        const uint32_t g = table.groups[i];
        const size_t k = next[g]++;
        EXPECT_TRUE(exact::SameBits(alone[g].phasor[k], series.phasor[i])) << "row " << i;
        EXPECT_TRUE(exact::SameBits(alone[g].cyclePeriod[k], series.cyclePeriod[i])) << "row " << i;
        EXPECT_TRUE(exact::SameBits(alone[g].trendState[k], series.trendState[i])) << "row " << i;
      }
    }
  }
  // Without --by, a symbol column holding two symbols is refused.
  EXPECT_EQ(0u, ErrorOf(interleaved).find("test.csv:3: column 1 (\"Symbol\") holds more than one symbol"));
  EXPECT_NE(std::string::npos, ErrorOf(interleaved).find("--by Symbol"));
  EXPECT_EQ(0u, ErrorOf("Label,TICKER,Close\nd,A,1\nd,B,2\n").find("test.csv:3: column 2 (\"TICKER\") holds"));
  EXPECT_EQ(1u, Read("code,close\nX,1\nX,2\n").labelNames.size());  // one symbol is one series
}

// The dates of each series rise; falling all the way they need
// --newest-first; any other order is refused (naming the row and the one
// before it), or with --sort put in time order. Every date form orders
// alike, and slashed dates read two ways until a value settles which.
TEST(PriceTable, DatesRunInOrderWithinEachSeries) {
  ReadOptions newestFirst, sort, by, byNewestFirst, follow;
  newestFirst.newestFirst = true;
  sort.sort = true;
  by.by = "Symbol";
  byNewestFirst.by = "Symbol";
  byNewestFirst.newestFirst = true;
  follow.refuseFallingDates = true;
  struct Case {
    const char *what;
    std::string bytes;
    ReadOptions options;
    DateOrder order;                 // when read
    std::vector<std::string> times;  // in the table's order, when read
    std::string error;               // else: what the message holds
  };
  const Case cases[] = {
      {"rising", "Date,Close\n2020-01-01,1\n2020-01-02,2\n", {}, DateOrder::Rising, {"2020-01-01", "2020-01-02"}, ""},
      {"falling",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n2019-12-31,3\n",
       {},
       {},
       {},
       "test.csv:3: column 1 (\"Date\"): the dates run backwards, newest first: say so with --newest-first"},
      {"falling, --newest-first",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n",
       newestFirst,
       DateOrder::Falling,
       {"2020-01-02", "2020-01-01"},
       ""},
      {"rising, --newest-first",
       "Date,Close\n2020-01-01,1\n2020-01-02,2\n",
       newestFirst,
       {},
       {},
       "test.csv:3: column 1 (\"Date\"): --newest-first, but the dates run forwards"},
      {"date-times, space and T alike",
       "Time,Close\n2020-01-01 10:30,1\n2020-01-01T10:00:00,2\n",
       newestFirst,
       DateOrder::Falling,
       {"2020-01-01T10:30:00", "2020-01-01T10:00:00"},
       ""},
      {"forms mixed",
       "Date,Close\n2020-01-01,1\n2.1.2020,2\n\"Jan 3, 2020\",3\n",
       {},
       DateOrder::Rising,
       {"2020-01-01", "2020-01-02", "2020-01-03"},
       ""},
      {"no such minute",
       "Time,Close\n2020-01-01 10:30,1\n2020-01-01 10:60,2\n",
       {},
       {},
       {},
       "test.csv:3: column 1 (\"Time\"): \"2020-01-01 10:60\" is not a date"},
      {"a repeat",
       "Date,Close\n2020-01-01,1\n2020-01-01,2\n2020-01-02,2\n",
       {},
       {},
       {},
       "test.csv:3: column 1 (\"Date\"): \"2020-01-01\" repeats the date-time of line 2"},
      {"a repeat, sorted",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n2020-01-02,2\n",
       sort,
       {},
       {},
       "test.csv:4: column 1 (\"Date\"): 2020-01-02 repeats the date-time of line 2"},
      {"both ways",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n2020-01-03,2\n",
       {},
       {},
       {},
       "test.csv:4: column 1 (\"Date\"): 2020-01-03 is out of order: line 3 before it has 2020-01-01, and the "
       "dates fall before them: compute the series in time order with --sort"},
      {"both ways, sorted",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n2020-01-03,2\n",
       sort,
       DateOrder::Unordered,
       {"2020-01-01", "2020-01-02", "2020-01-03"},
       ""},
      {"one row", "Date,Close\n2020-01-02,1\n", {}, DateOrder::Unordered, {"2020-01-02"}, ""},
      {"labels that are no dates", "Note,Close\nd2,1\nd1,2\n", {}, DateOrder::NotDates, {}, ""},
      {"a column named like a date, holding no dates",
       "Date,Close\nd2,1\nd1,2\n",
       {},
       {},
       {},
       "test.csv:2: column 1 (\"Date\"): \"d2\" is not a date in any form the reader knows: name the form of its "
       "dates with --date-format"},
      {"a bad date after good ones",
       "Date,Close\n2020-01-03,1\n2020-01-0x,2\n",
       {},
       {},
       {},
       "test.csv:3: column 1 (\"Date\"): \"2020-01-0x\" is not a date, as the column's first one \"2020-01-03\" "
       "is: name the form of its dates with --date-format"},
      {"no such day", "Date,Close\n2021-02-28,1\n2021-02-29,2\n", {}, {}, {}, "\"2021-02-29\" is not a date"},
      {"a leap day",
       "Date,Close\n2020-02-28,1\n2020-02-29,2\n",
       {},
       DateOrder::Rising,
       {"2020-02-28", "2020-02-29"},
       ""},
      {"a short hour",
       "Date,Close\n2020-01-03 9:30,1\n2020-01-03 10:30,2\n",
       {},
       DateOrder::Rising,
       {"2020-01-03T09:30:00", "2020-01-03T10:30:00"},
       ""},
      {"a time column",
       "Date,Time,Close\n2020-01-03,23:59,1\n2020-01-04,00:01:30,2\n",
       {},
       DateOrder::Rising,
       {"2020-01-03T23:59:00", "2020-01-04T00:01:30"},
       ""},
      {"a bad time",
       "Date,Time,Close\n2020-01-03,09:30,1\n2020-01-04,9h30,2\n",
       {},
       {},
       {},
       "test.csv:3: column 2 (\"Time\"): \"9h30\" is not a time of day"},
      {"a column named time, its first value no time",
       "Date,Time,Close\n2020-01-03,9h30,1\n",
       {},
       {},
       {},
       "test.csv:2: column 2 (\"Time\"): \"9h30\" is not a time of day"},
      {"a column after the date that is no time",
       "Date,Note,Close\n2020-01-03,9h30,1\n2020-01-04,x,2\n",
       {},
       DateOrder::Rising,
       {"2020-01-03", "2020-01-04"},
       ""},
      {"seconds",
       "Date,Close\n2020-01-03 09:30:01,1\n2020-01-03 09:30:00,2\n",
       newestFirst,
       DateOrder::Falling,
       {},
       ""},
      {"no labels", "Close\n1\n2\n", {}, DateOrder::NotDates, {}, ""},
      {"dates in the second label column",
       "Symbol,Date,Close\nA,2020-01-02,1\nA,2020-01-01,2\n",
       newestFirst,
       DateOrder::Falling,
       {},
       ""},
      {"falling within each symbol",
       "Symbol,Date,Close\nA,2020-01-02,1\nB,2020-01-03,1\nA,2020-01-01,1\nB,2020-01-02,1\n",
       byNewestFirst,
       DateOrder::Falling,
       {},
       ""},
      {"one symbol out of order",
       "Symbol,Date,Close\nA,2020-01-02,1\nB,2020-01-03,1\nA,2020-01-03,1\nB,2020-01-04,1\n"
       "A,2020-01-01,1\n",
       by,
       {},
       {},
       "test.csv:6: column 2 (\"Date\"): 2020-01-01 is out of order: line 4 before "
       "it has 2020-01-03, and the dates rise before them in the rows of \"A\""},
      {"a symbol's repeat",
       "Symbol,Date,Close\nA,2020-01-02,1\nB,2020-01-02,1\nA,2020-01-02,1\n",
       by,
       {},
       {},
       "test.csv:4: column 2 (\"Date\"): \"2020-01-02\" repeats the date-time of line 2 in the rows of \"A\""},
      {"month first, settled by a day",
       "Date,Close\n12/01/2026,1\n12/13/2026,2\n",
       {},
       DateOrder::Rising,
       {"2026-12-01", "2026-12-13"},
       ""},
      {"day first, settled late: the other reading's order and times",
       "Date,Close\n02/01/2026,1\n01/02/2026,2\n03/02/2026,3\n15/02/2026,4\n",
       {},
       DateOrder::Rising,
       {"2026-01-02", "2026-02-01", "2026-02-03", "2026-02-15"},
       ""},
      {"never settled",
       "Date,Close\n02/01/2026,1\n03/01/2026,2\n",
       {},
       {},
       {},
       "test.csv:2: column 1 (\"Date\"): \"02/01/2026\" could be read two ways (%m/%d/%Y or %d/%m/%Y)"},
      {"the same either way",
       "Date,Close\n01/01/2026,1\n02/02/2026,2\n",
       {},
       DateOrder::Rising,
       {"2026-01-01", "2026-02-02"},
       ""},
      {"a --follow feed cannot wait to settle", "Date,Close\n02/01/2026,1\n", follow, {}, {}, "--date-format"},
      {"a --follow feed refuses a fall at once",
       "Date,Close\n2020-01-02,1\n2020-01-01,2\n",
       follow,
       {},
       {},
       "test.csv:3: column 1 (\"Date\"): the dates run backwards (\"2020-01-01\" after \"2020-01-02\")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.error.empty()) {
      EXPECT_NE(std::string::npos, ErrorOf(c.bytes, c.options).find(c.error)) << ErrorOf(c.bytes, c.options);
      continue;
    }
    ReadOptions options = c.options;
    options.keepTimes = true;
    const PriceTable table = Read(c.bytes, options);
    EXPECT_EQ(c.order, table.dateOrder);
    if (c.times.empty()) continue;
    std::vector<std::string> times;
    for (int64_t t : table.times) times.push_back(quorvane::tool::IsoDateTime(t, table.timesHaveClock));
    EXPECT_EQ(c.times, times);
  }
}

// Errors name the line where the bad field starts, whatever the line ends,
// and however the source comes in pieces.
TEST(PriceTable, ErrorsNameTheLineWhereTheFieldStarts) {
  ReadOptions strict;
  strict.strict = true;
  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
    ReadOptions options = {};
  };
  const Case cases[] = {
      {"CR line ends", "label,close\r1,2\r3,x\r", "test.csv:3: column 2 (\"close\"): \"x\" is not a number"},
      {"CRLF line ends", "label,close\r\n1,2\r\n3,x\r\n", "test.csv:3: column 2"},
      {"mixed line ends", "label,close\r\n1,2\r3,4\n5,6\r\n7,x\n", "test.csv:5: column 2"},
      {"blank lines", "label,close\n\n\r\n  \n1,x\n", "test.csv:5: column 2"},
      {"unterminated quote", "label,close\n1,2\n3,4\n\"5,6\n7,8\n9,10\n",
       "test.csv:4: malformed CSV: a quoted field that starts here is never closed"},
      {"a quote inside a field", "label,close\n1,2\n2020\"x,5\n", "test.csv:3: malformed CSV: a quote inside a field"},
      {"text after a closing quote", "label,close\n\"2020\"x,5\n", "test.csv:2: malformed CSV"},
      {"a quoted label across lines", "label,close\n\"a\nb\nc\",x\n", "test.csv:4: column 2 (\"close\"): \"x\""},
      {"a price after a multi-line label", "label,close\n\"a\nb\",\n",
       "test.csv:3: column 2 (\"close\"): the price is empty", strict},
      {"NUL and other bytes escaped", std::string("label,close\n1,a\0b\x01\xff\n", 19),
       "test.csv:2: column 2 (\"close\"): \"a\\x00b\\x01\\xff\" is not a number"},
      {"a NUL in the header", std::string("da\0te,open,high\nx,1,2\n", 22), "test.csv: binary data, not a CSV file"},
      {"too few fields", "label,open,close\n1,2,3\n\r\n4\n", "test.csv:4: has 1 field, but the price is column 3"},
      {"too large", "close\r1\r1e309\r", "test.csv:3: column 1 (\"close\"): \"1e309\" is too large for a float"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = ErrorOf(c.bytes, c.options), pieces = ErrorByteByByte(c.bytes, c.options);
    EXPECT_NE(std::string::npos, whole.find(c.message)) << whole;
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(std::string::npos, whole.find("strict checking")) << whole;  // libcsv's own words
  }
}

TEST(PriceTable, RefusesRowsAndFieldsLongerThanTheLimit) {
  const size_t limit = quorvane::tool::kMaxRowBytes;
  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"a long field", "label,close\n1,2\n" + std::string(limit + 10, 'x') + ",5\n",
       "test.csv:3: a row longer than 1048576 bytes"},
      {"a long quoted field", "label,close\n1,2\n\"" + std::string(limit + 10, 'x') + "\",5\n",
       "test.csv:3: a row longer than 1048576 bytes"},
      {"a row of many fields", "label,close\n1,2\n" + std::string(limit + 10, ',') + "\n",
       "test.csv:3: a row longer than 1048576 bytes"},
      {"zeros", "label,close\n" + std::string(limit + 10, '\0'), "test.csv:2: a row longer than 1048576 bytes"},
      {"a long first line", std::string(limit + 10, 'x'), "test.csv:1: a first line longer than 1048576 bytes"},
      {"a first line of zeros", std::string(limit + 10, '\0'), "test.csv: binary data, not a CSV file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0u, ErrorOf(c.bytes).find(c.message)) << ErrorOf(c.bytes).substr(0, 200);
  }
  // A field just within the limit is read.
  EXPECT_EQ(1u, Read("label,close\n" + std::string(limit - 100, 'x') + ",5\n").rows());
}

std::string FileBytes(const std::string &name) {
  std::FILE *file = std::fopen((std::string(QUORVANE_SOURCE_DIR) + "/tests/price-files/" + name).c_str(), "rb");
  std::string bytes;
  if (file == nullptr) return bytes;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// One gzip member holding the text, as zlib writes it.
std::string GzipMember(const std::string &text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef *>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// Compressed and UTF-16 files read as their text, whole or a byte at a time;
// cut short, corrupt or half a character, they are refused for it.
TEST(PriceTable, ReadsFilesAsTheyCome) {
  const PriceTable plain = Read("Date,Close\n2024-01-02,1.5\n2024-01-03,2.5\n");
  ReadOptions schluss;
  schluss.column = "schlu\xc3\x9f";
  schluss.columnGiven = true;
  for (const auto &[name, options] : {std::pair{"gzip.csv.gz", ReadOptions{}}, std::pair{"zstd.csv.zst", ReadOptions{}},
                                      std::pair{"utf-16le.csv", schluss}, std::pair{"utf-16be.csv", ReadOptions{}},
                                      std::pair{"gzip-utf-16le.csv.gz", ReadOptions{}}}) {
    SCOPED_TRACE(name);
    const std::string bytes = FileBytes(name);
    ASSERT_FALSE(bytes.empty());
    for (const PriceTable &table : {Read(bytes, options), ReadByteByByte(bytes, options)}) {
      EXPECT_TRUE(exact::SameBits(plain.prices, table.prices));
      EXPECT_EQ(Labels(plain), Labels(table));
    }
  }
  // Two gzip members one after the other are one file.
  const std::string gzip = FileBytes("gzip.csv.gz");
  const std::string twoMembers = GzipMember("Date,Close\n2024-01-02,1.5\n") + GzipMember("2024-01-03,2.5\n");
  EXPECT_TRUE(exact::SameBits(plain.prices, Read(twoMembers).prices));
  EXPECT_TRUE(exact::SameBits(plain.prices, ReadByteByByte(twoMembers).prices));
  std::string corrupt = gzip;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
  corrupt[corrupt.size() / 2 + 1] = static_cast<char>(corrupt[corrupt.size() / 2 + 1] ^ 0x55);
  const std::string zstd = FileBytes("zstd.csv.zst");
  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"gzip cut short", gzip.substr(0, 20), "test.csv: the gzip file ends before its data does: is it cut short?"},
      {"gzip corrupt", corrupt, "test.csv: not a valid gzip file ("},
      {"zstd cut short", zstd.substr(0, zstd.size() - 3), "test.csv: the zstd file ends before its data does"},
      {"zstd corrupt", zstd.substr(0, 4) + std::string(40, '\x7f'), "test.csv: not a valid zstd file ("},
      {"UTF-16, an odd byte",
       std::string("\xff\xfe"
                   "c\0l\0o\0s\0e\0\n\0"
                   "1",
                   15),
       "test.csv: UTF-16 text that ends in half a character"},
      {"UTF-16, a lone surrogate",
       std::string("\xff\xfe"
                   "c\0\x00\xdc\n\0",
                   8),
       "test.csv: not valid UTF-16"},
      {"UTF-16 without its mark",
       std::string("c\0l\0o\0s\0e\0\n\0"
                   "1\0\n\0",
                   16),
       "test.csv: UTF-16 text without a byte-order mark"},
      {"an xz archive", std::string("\xfd\x37\x7a\x58\x5a\x00\x00\x04", 8),
       "test.csv: an xz archive: decompress it first"},
      {"a zip inside gzip", GzipMember(FileBytes("zip-archive.xlsx")),
       "test.csv: a compressed file that holds a zip archive"},
      {"gzip, zero padding, then no member", GzipMember("close\n1\n") + std::string(64, '\0') + "xyz",
       "test.csv: not a valid gzip file ("},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0u, ErrorOf(c.bytes).find(c.message)) << ErrorOf(c.bytes);
    EXPECT_EQ(ErrorOf(c.bytes), ErrorByteByByte(c.bytes));
  }
}

// Without a header: the price by its column number, the columns before it
// that are not numbers kept as labels (named by their numbers), a time
// column joined to the date for the order.
TEST(PriceTable, ReadsFilesWithoutAHeader) {
  ReadOptions options;
  options.noHeader = true;
  options.priceColumnNumber = 6;
  options.keepTimes = true;
  const std::string platform =
      "2026.12.23\t10:01\t1.1\t1.2\t1.0\t1.15\t7\n2026.12.23\t10:02\t1.15\t1.2\t1.1\t1.125\t8\n";
  const PriceTable table = Read(platform, options);
  EXPECT_FALSE(table.hasHeader);
  EXPECT_EQ((std::vector<std::string>{"column 1", "column 2"}), table.labelNames);
  EXPECT_EQ("price", table.priceName);
  EXPECT_EQ((std::vector<float>{1.15f, 1.125f}), table.prices);
  EXPECT_EQ((Rows{{"2026.12.23", "10:01"}, {"2026.12.23", "10:02"}}), Labels(table));
  EXPECT_EQ(60 * quorvane::tool::kNanosPerSecond, table.times.at(1) - table.times.at(0));
  EXPECT_EQ(DateOrder::Rising, table.dateOrder);
  // Its rows in the wrong order are refused as any file's are.
  const std::string swapped = platform.substr(platform.find('\n') + 1) + platform.substr(0, platform.find('\n') + 1);
  EXPECT_NE(std::string::npos, ErrorOf(swapped, options).find("test.csv:2: column 1: the dates run backwards"));
  // A row longer than the first is refused; without --no-header, the first row is refused as data.
  EXPECT_EQ(0u, ErrorOf(platform + "2026.12.23\t10:03\t1\t1\t1\t1\t9\t0\n", options)
                    .find("test.csv:3: column 8: has 8 fields, but the first row has 7"));
  EXPECT_NE(std::string::npos, ErrorOf(platform).find("test.csv:1: the first row holds only numbers and dates"));
}

// The limits on rows and on the table's memory are checked as the rows are
// decoded, so that a source without end or a compression bomb stops at the
// row past the limit, named with its line and the rows read before it.
TEST(PriceTable, LimitsStopTheReadingAtTheRowPastThem) {
  std::string rows = "close\n";
  for (int i = 0; i < 300000; ++i) rows += "1\n";
  const std::string bomb = GzipMember(rows);
  ASSERT_LT(bomb.size() * 100, rows.size());  // the kind of ratio a bomb has
  ReadOptions fewRows;
  fewRows.maxRows = 100000;
  EXPECT_EQ("test.csv:100002: more than 100000 rows: the most a table holds", ErrorOf(bomb, fewRows));
  ReadOptions littleMemory;
  littleMemory.maxTableBytes = 64 << 10;
  // The prices' vector grows past 64 KiB at its 16385th float; the check
  // comes every 4096 rows.
  EXPECT_EQ("test.csv:20482: the rows take more than 65536 bytes after 20480 rows: the most a table holds",
            ErrorOf(bomb, littleMemory));
  // Within the limits, every row is read.
  EXPECT_EQ(300000u, Read(bomb).rows());
}

}  // namespace
