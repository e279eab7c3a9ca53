// The quorvane command's CSV rules: reading prices as CSV files write them,
// choosing the price column, and the output table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "IndicatorTable.h"
#include "PriceNumber.h"
#include "PriceTable.h"
#include "support/ExactCompare.h"

namespace {

using quorvane::tool::InputError;
using quorvane::tool::ParsePrice;
using quorvane::tool::PriceTable;
using quorvane::tool::ReadOptions;

TEST(ParsePrice, ReadsNumbersAsCsvFilesWriteThem) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { const char *text; float value; };
  const Case cases[] = {
      {"12.5", 12.5f},  {" 12.5 ", 12.5f}, {"\t-3", -3.0f},   {"+7.25", 7.25f},     {"1e3", 1000.0f},
      {"2.5E-1", 0.25f}, {".5", 0.5f},    {"5.", 5.0f},      {"0.1", 0.1f},        {"inf", inf},
      {"-inf", -inf},    {"Infinity", inf}, {"+INF", inf},   {"1e-50", 0.0f},      {"-1e-50", -0.0f},
      {"3.4028234e38", 3.4028234e38f},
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

PriceTable Read(const std::string &bytes, ReadOptions options = {}) {
  return quorvane::tool::ReadPriceTable(bytes, "test.csv", options);
}

TEST(PriceTable, ReadsQuotedFieldsLineEndsAndAByteOrderMark) {
  const PriceTable table = Read("\xEF\xBB\xBF\"Date\",\"Close\"\r\n\"2020-01-01\",\" 1.5 \"\r\n\"a, \"\"b\"\"\",2\r\n");
  EXPECT_TRUE(table.hasHeader && table.hasLabels);
  EXPECT_EQ("Date", table.labelName);
  EXPECT_EQ("Close", table.priceName);
  EXPECT_EQ((std::vector<float>{1.5f, 2.0f}), table.prices);
  EXPECT_EQ("2020-01-01", table.Label(0));
  EXPECT_EQ("a, \"b\"", table.Label(1));
}

TEST(PriceTable, ChoosesThePriceColumn) {
  struct Case { const char *what; std::string bytes; ReadOptions options; std::vector<float> prices; bool labels; };
  ReadOptions named;
  named.column = "OPEN";
  named.columnGiven = true;
  const Case cases[] = {
      {"close, in any case", "date,open,CLOSE\nd,1,2\n", {}, {2.0f}, true},
      {"named column", "date,open,close\nd,1,2\n", named, {1.0f}, true},
      {"the one numeric column", "date,price,note\nd,3,x\n", {}, {3.0f}, true},
      {"price first: no labels", "close,date\n4,d\n", {}, {4.0f}, false},
      {"no header, one number a line", "1\n2\n\n3", {}, {1.0f, 2.0f, 3.0f}, false},
      {"header only", "date,close\n", {}, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PriceTable table = Read(c.bytes, c.options);
    EXPECT_EQ(c.prices, table.prices);
    EXPECT_EQ(c.labels, table.hasLabels);
  }
}

TEST(PriceTable, MessagesNameTheLineAndTheColumn) {
  struct Case { std::string bytes; std::string message; };
  const Case cases[] = {
      {"date,close\n\nd,1\nd,x\n", "test.csv:4: column 2 (\"close\"): \"x\" is not a number"},
      {"date,close\nd, \n", "test.csv:2: column 2 (\"close\"): the price is empty"},
      {"", "test.csv: is empty"},
      {"date,open,high\nd,1,2\n", "test.csv:1: no column named \"close\", and 2 numeric columns"},
  };
  for (const Case &c : cases) {
    try {
      Read(c.bytes);
      ADD_FAILURE() << "no error for " << c.bytes;
    } catch (const InputError &error) {
      EXPECT_EQ(0u, std::string(error.what()).find(c.message)) << error.what();
    }
  }
}

TEST(IndicatorTable, NewestFirstRowsKeepTheFileOrder) {
  std::vector<float> oldestFirst;
  for (int i = 0; i < 60; ++i) oldestFirst.push_back(static_cast<float>(std::sin(i * 0.3)));
  const std::vector<float> newestFirst(oldestFirst.rbegin(), oldestFirst.rend());
  const auto forward = quorvane::tool::ComputeIndicators(oldestFirst, 10, {}, false);
  const auto backward = quorvane::tool::ComputeIndicators(newestFirst, 10, {}, true);
  std::vector<float> reversed(backward.phasor.rbegin(), backward.phasor.rend());
  EXPECT_TRUE(exact::SameBits(forward.phasor, reversed));
  EXPECT_TRUE(std::isnan(backward.phasor.back()));  // the oldest rows are the warm-up
  EXPECT_FALSE(std::isnan(backward.phasor.front()));
}

}  // namespace
