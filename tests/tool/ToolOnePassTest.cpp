// The command's series come from one pass over the angle chain (a fresh
// stream given the whole series), where the three exports would each work the
// chain out again: the values must be the exports' bits all the same, for
// every choice of series, period, kind of series, order and grouping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "IndicatorTable.h"
#include "PriceTable.h"
#include "quorvane.h"
#include "quorvane_stream.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/TestSeries.h"

namespace {

using namespace quorvane::tool;

// The series as the three exports give them, each over the prices oldest
// first, cleared where a window holds a price that is not finite: what the
// command wrote when it called the exports.
IndicatorSeries FromTheExports(const std::vector<float> &oldestFirst, int32_t period, IndicatorChoice choice) {
  const auto count = static_cast<int32_t>(oldestFirst.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  IndicatorSeries series;
  if (choice.phasor) {
    series.phasor.assign(oldestFirst.size(), nan);
    PhasorIndicator(oldestFirst.data(), period, count, series.phasor.data());
  }
  if (choice.cyclePeriod) {
    series.cyclePeriod.assign(oldestFirst.size(), nan);
    (void)CyclePeriods(oldestFirst.data(), period, count, series.cyclePeriod.data());
  }
  if (choice.trendState) {
    series.trendState.assign(oldestFirst.size(), nan);
    TrendState(oldestFirst.data(), period, count, series.trendState.data());
  }
  for (size_t i = 0; i < oldestFirst.size(); ++i) {
    bool clean = i + 1 >= static_cast<size_t>(period);
    for (size_t k = 0; clean && k < static_cast<size_t>(period); ++k) clean = std::isfinite(oldestFirst[i - k]);
    if (clean) continue;
    for (std::vector<float> *s : {&series.phasor, &series.cyclePeriod, &series.trendState}) {
      if (!s->empty()) (*s)[i] = nan;
    }
  }
  return series;
}

std::vector<IndicatorChoice> EveryChoice() {
  std::vector<IndicatorChoice> choices;
  for (int bits = 1; bits < 8; ++bits) {
    IndicatorChoice choice;
    choice.phasor = (bits & 1) != 0;
    choice.cyclePeriod = (bits & 2) != 0;
    choice.trendState = (bits & 4) != 0;
    choices.push_back(choice);
  }
  return choices;
}

std::string Describe(IndicatorChoice choice) {
  return std::string(choice.phasor ? "phasor " : "") + (choice.cyclePeriod ? "period " : "") +
         (choice.trendState ? "trend" : "");
}

void ExpectSameSeries(const IndicatorSeries &expected, const IndicatorSeries &got) {
  EXPECT_TRUE(exact::SameBits(expected.phasor, got.phasor)) << "phasor";
  EXPECT_TRUE(exact::SameBits(expected.cyclePeriod, got.cyclePeriod)) << "cycle period";
  EXPECT_TRUE(exact::SameBits(expected.trendState, got.trendState)) << "trend state";
}

TEST(OnePass, GivesTheExportsBitsForEveryChoiceAndKindOfSeries) {
  std::mt19937_64 random(20261224);
  // Periods below, at and above a block of windows, and a series shorter
  // than its warm-up.
  const struct {
    int32_t period, count;
  } shapes[] = {{2, 700}, {5, 1200}, {20, 2000}, {60, 900}, {263, 1500}, {264, 1500}, {700, 2600}, {40, 30}};
  for (const auto &shape : shapes) {
    for (int kind = 0; kind < testseries::kKinds; ++kind) {
      const std::vector<float> prices = testseries::OfKind(kind, shape.count, random);
      for (IndicatorChoice choice : EveryChoice()) {
        SCOPED_TRACE("period " + std::to_string(shape.period) + ", kind " + std::to_string(kind) + ", " +
                     Describe(choice));
        std::vector<float> given = prices;
        ExpectSameSeries(FromTheExports(prices, shape.period, choice),
                         ComputeIndicators(given, shape.period, choice, false));
        EXPECT_TRUE(exact::SameBits(prices, given)) << "the prices were changed";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A period longer than a stream takes still gives the exports' values.
TEST(OnePass, APeriodLongerThanAStreamTakesGoesToTheExports) {
  const int32_t period = QUORVANE_STREAM_MAX_PERIOD + 1;
  ASSERT_EQ(0, QuorvaneStreamStateSize(period));
  std::vector<float> prices = testseries::RandomWalk(period + 4, 3, 100.0, 1.0);
  const IndicatorSeries got = ComputeIndicators(prices, period, {}, false);
  ExpectSameSeries(FromTheExports(prices, period, {}), got);
  EXPECT_FALSE(std::isnan(got.phasor.back()));
}

// Newest first, and grouped rows: each series on its own, in time order,
// with the one state set up again for every group.
TEST(OnePass, GivesEachGroupsSeriesInTimeOrder) {
  std::mt19937_64 random(7);
  constexpr int32_t period = 9;
  constexpr uint32_t groups = 5;
  PriceTable table;
  for (int i = 0; i < 400; ++i) {
    const auto group = static_cast<uint32_t>(random() % groups);
    table.groups.push_back(group);
    table.prices.push_back(static_cast<float>(100 + static_cast<int>(random() % 2000) / 100.0) +
                           (random() % 53 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.0f));
  }
  table.groupCount = groups;
  for (bool newestFirst : {false, true}) {
    for (IndicatorChoice choice : EveryChoice()) {
      SCOPED_TRACE(std::string(newestFirst ? "newest first, " : "oldest first, ") + Describe(choice));
      const IndicatorSeries got = ComputeIndicators(table, period, choice, newestFirst);
      for (uint32_t g = 0; g < groups; ++g) {
        std::vector<size_t> rows;
        for (size_t i = 0; i < table.rows(); ++i) {
          if (table.groups[i] == g) rows.push_back(i);
        }
        std::vector<float> oldestFirst;
        for (size_t k = 0; k < rows.size(); ++k) {
          oldestFirst.push_back(table.prices[rows[newestFirst ? rows.size() - 1 - k : k]]);
        }
        const IndicatorSeries expected = FromTheExports(oldestFirst, period, choice);
        IndicatorSeries inGroup;
        for (auto [all, mine] :
             {std::pair{&got.phasor, &inGroup.phasor}, std::pair{&got.cyclePeriod, &inGroup.cyclePeriod},
              std::pair{&got.trendState, &inGroup.trendState}}) {
          if (all->empty()) continue;
          for (size_t k = 0; k < rows.size(); ++k) mine->push_back((*all)[rows[newestFirst ? rows.size() - 1 - k : k]]);
        }
        SCOPED_TRACE("group " + std::to_string(g));
        ExpectSameSeries(expected, inGroup);
      }
    }
  }
}

}  // namespace
