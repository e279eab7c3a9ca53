// The three exports over whole series: which indices are written, the values
// the rules make exact, the worked examples, and agreement bit for bit with
// the reference transcription.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "quorvane.h"
#include "tests/reference/ReferenceIndicators.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/ExportTable.h"
#include "tests/support/GuardedOutput.h"
#include "tests/support/TestSeries.h"

namespace {

class EveryExport : public testing::TestWithParam<ExportUnderTest> {};
INSTANTIATE_TEST_SUITE_P(Series, EveryExport, testing::ValuesIn(kExports),
                         [](const auto &param) { return std::string(param.param.name); });

// Which indices are written, for arguments at and around the warm-up boundary.
TEST_P(EveryExport, WritesOnlyTheComputedIndices) {
  struct Case {
    int32_t period, count;
    int64_t first, end;
  };
  const Case cases[] = {
      {20, 0, 0, 0},
      {20, -1, 0, 0},
      {-1, -5, 0, 0},
      {20, 21, 0, 0},
      {20, 20, 0, 0},
      {20, 22, 21, 22},
      {20, 40, 21, 40},
      {0, 10, 1, 10},
      {-1, 10, 0, 10},
      {std::numeric_limits<int32_t>::min(), 10, 0, 10},
      {std::numeric_limits<int32_t>::max(), 30, 0, 0},
  };
  const std::vector<float> input = testseries::RandomWalk(64, 7, 100.0, 1.0);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", count " << c.count);
    GuardedOutput output(c.count);
    GetParam().library(input.data(), c.period, c.count, output.data());
    EXPECT_TRUE(output.WrittenExactly(c.first, c.end));
  }
}

TEST_P(EveryExport, MatchesTheReferenceBitForBit) {
  struct Case {
    const char *what;
    std::vector<float> input;
  };
  const Case cases[] = {
      {"random walk, unit steps", testseries::RandomWalk(400, 1, 100.0, 1.0)},
      {"random walk, cent steps", testseries::RandomWalk(400, 2, 20.0, 0.01)},
      {"random walk, large prices", testseries::RandomWalk(400, 3, 30000.0, 250.0)},
      {"random walk, tiny prices", testseries::RandomWalk(400, 4, 1e-3, 1e-5)},
      {"sine of period 20", testseries::Sine(400, 20.0)},
      {"sine of period 37.5", testseries::Sine(400, 37.5)},
      {"rising line", testseries::Line(400, 10.0, 0.5)},
  };
  for (const Case &c : cases) {
    for (int32_t period : {-2, 0, 1, 2, 3, 5, 14, 20, 50, 200}) {
      SCOPED_TRACE(testing::Message() << c.what << ", period " << period);
      const int32_t count = static_cast<int32_t>(c.input.size());
      GuardedOutput expected(count), actual(count);
      GetParam().reference(c.input.data(), period, count, expected.data());
      GetParam().library(c.input.data(), period, count, actual.data());
      EXPECT_TRUE(exact::SameBits(expected.Values(), actual.Values()));
    }
  }
}

// With the output array as the input, each window reads the values written
// at earlier indices.
TEST_P(EveryExport, InPlaceReadsWrittenValuesIntoLaterWindows) {
  const std::vector<float> prices = testseries::RandomWalk(300, 11, 50.0, 0.5);
  for (int32_t period : {3, 20}) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    std::vector<float> expected = prices, actual = prices, separate(prices.size());
    GetParam().reference(expected.data(), period, 300, expected.data());
    GetParam().library(actual.data(), period, 300, actual.data());
    EXPECT_TRUE(exact::SameBits(expected, actual));
    GetParam().library(prices.data(), period, 300, separate.data());
    EXPECT_FALSE(exact::SameBits(separate.data() + period + 1, actual.data() + period + 1,
                                 prices.size() - static_cast<size_t>(period) - 1))
        << "an in-place call gave the same series as a call with a separate output";
  }
}

TEST_P(EveryExport, TheSameCallTwiceGivesTheSameBits) {
  const std::vector<float> input = testseries::RandomWalk(500, 5, 100.0, 2.0);
  GuardedOutput first(500), second(500);
  GetParam().library(input.data(), 20, 500, first.data());
  GetParam().library(input.data(), 20, 500, second.data());
  EXPECT_TRUE(exact::SameBits(first.Values(), second.Values()));
}

TEST_P(EveryExport, NullArraysReadAndWriteNothing) {
  const std::vector<float> input = testseries::RandomWalk(50, 6, 100.0, 1.0);
  GuardedOutput output(50);
  GetParam().library(nullptr, 5, 50, output.data());
  EXPECT_TRUE(output.Unwritten());
  GetParam().library(input.data(), 5, 50, nullptr);
  GetParam().library(nullptr, -1, 50, nullptr);
}

TEST(CyclePeriods, ReturnsCountWhateverItWrites) {
  const std::vector<float> input = testseries::Sine(64, 20.0);
  std::vector<float> output(64);
  for (int32_t count : {64, 21, 0, -7, std::numeric_limits<int32_t>::min()}) {
    EXPECT_EQ(count, CyclePeriods(input.data(), 20, count, output.data()));
  }
  EXPECT_EQ(64, CyclePeriods(nullptr, 20, 64, output.data()));
  EXPECT_EQ(64, CyclePeriods(input.data(), 20, 64, nullptr));
}

// Runs an export into a guarded buffer and returns the computed values.
std::vector<float> ComputedValues(SeriesFunction function, const std::vector<float> &input, int32_t period) {
  const int32_t count = static_cast<int32_t>(input.size());
  GuardedOutput output(count);
  function(input.data(), period, count, output.data());
  const int64_t first = period < 0 ? 0 : int64_t{period} + 1;
  EXPECT_TRUE(output.WrittenExactly(first, count));
  const std::vector<float> all = output.Values();
  return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
}

std::vector<float> Repeated(size_t n, float value) { return std::vector<float>(n, value); }

// Series whose every written value the rules fix exactly.
TEST(Series, ExactValuesOfFlatAndFallingSeries) {
  struct Case {
    const char *what;
    std::vector<float> input;
    int32_t period;
    float phasor, cycle, trend;
  };
  const Case cases[] = {
      {"all zero", testseries::Constant(80, 0.0f), 20, 0.0f, 0.0f, -1.0f},
      {"all one", testseries::Constant(80, 1.0f), 20, 0.0f, 0.0f, -1.0f},
      {"falling, period 20", testseries::Line(80, 500.0, -1.0), 20, 0.0f, 0.0f, -1.0f},
      {"falling, period 3", testseries::Line(80, 500.0, -2.0), 3, 0.0f, 0.0f, -1.0f},
      {"period 0", testseries::RandomWalk(80, 8, 10.0, 1.0), 0, 0.0f, 0.0f, -1.0f},
      {"period -1", testseries::RandomWalk(80, 9, 10.0, 1.0), -1, 0.0f, 0.0f, -1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t n = c.input.size() - static_cast<size_t>(c.period < 0 ? 0 : c.period + 1);
    EXPECT_TRUE(exact::SameBits(Repeated(n, c.phasor), ComputedValues(PhasorIndicator, c.input, c.period)));
    EXPECT_TRUE(exact::SameBits(Repeated(n, c.cycle), ComputedValues(CyclePeriodsIgnoringResult, c.input, c.period)));
    EXPECT_TRUE(exact::SameBits(Repeated(n, c.trend), ComputedValues(TrendState, c.input, c.period)));
  }
}

TEST(Series, RisingLineHoldsItsFirstAngle) {
  const std::vector<float> input = testseries::Line(120, 100.0, 1.0);
  const std::vector<float> phasor = ComputedValues(PhasorIndicator, input, 20);
  const std::vector<float> cycle = ComputedValues(CyclePeriodsIgnoringResult, input, 20);
  const std::vector<float> trend = ComputedValues(TrendState, input, 20);
  EXPECT_EQ(2.0f, cycle[0]);  // first step: 171 - 0
  EXPECT_EQ(0.0f, trend[0]);
  for (size_t i = 0; i < phasor.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "index " << i + 21);
    EXPECT_NEAR(171.0, phasor[i], 1e-4);
    if (i == 0) continue;
    EXPECT_TRUE(cycle[i] == 2.0f || cycle[i] == 60.0f) << cycle[i];
    EXPECT_EQ(1.0f, trend[i]);
  }
}

TEST(Series, SineOfPeriod20AdvancesEighteenDegreesASample) {
  const std::vector<float> input = testseries::Sine(200, 20.0);
  const std::vector<float> phasor = ComputedValues(PhasorIndicator, input, 20);
  const std::vector<float> cycle = ComputedValues(CyclePeriodsIgnoringResult, input, 20);
  const std::vector<float> trend = ComputedValues(TrendState, input, 20);
  auto at = [](const std::vector<float> &values, size_t index) { return values[index - 21]; };
  // 18 at index 21 up to 180 at 30; then -162 at 31 and up to 0 at 40.
  for (size_t index = 21; index < 200; ++index) {
    const int phase = static_cast<int>((index - 20) % 20);  // 1 .. 10 up to 180, then below 0
    const double expected = phase == 0 ? 0.0 : phase <= 10 ? 18.0 * phase : 18.0 * phase - 360.0;
    EXPECT_NEAR(expected, at(phasor, index), 1e-3) << "index " << index;
    const float period = at(cycle, index);
    EXPECT_TRUE(period == 19.0f || period == 20.0f) << "index " << index << ": " << period;
    const float state = (index % 20 == 11) ? 1.0f : 0.0f;  // 31, 51, 71, ...: the jump to -162
    EXPECT_EQ(state, at(trend, index)) << "index " << index;
  }
}

TEST(Series, ANotANumberSampleHoldsTheAngleWhileItIsInTheWindow) {
  std::vector<float> input = testseries::Sine(80, 20.0);
  input[25] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> phasor = ComputedValues(PhasorIndicator, input, 20);
  auto at = [&phasor](size_t index) { return phasor[index - 21]; };
  EXPECT_NEAR(72.0, at(24), 1e-3);
  for (size_t index = 25; index <= 44; ++index) {
    EXPECT_TRUE(exact::SameBits(at(24), at(index))) << "index " << index;
  }
  EXPECT_NEAR(90.0, at(45), 1e-3);
  for (float value : phasor) EXPECT_TRUE(std::isfinite(value));
}

TEST(Series, NonFiniteSamplesNeverGiveNonFiniteValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> input = testseries::RandomWalk(300, 10, 100.0, 1.0);
  for (size_t i = 40; i < 300; i += 37) input[i] = (i % 2) ? nan : (i % 3 ? inf : -inf);
  input[100] = std::numeric_limits<float>::max();
  input[101] = -std::numeric_limits<float>::max();
  input[150] = std::numeric_limits<float>::denorm_min();
  for (const ExportUnderTest &e : kExports) {
    for (int32_t period : {2, 20, 50}) {
      SCOPED_TRACE(testing::Message() << e.name << ", period " << period);
      GuardedOutput expected(300), actual(300);
      e.reference(input.data(), period, 300, expected.data());
      e.library(input.data(), period, 300, actual.data());
      EXPECT_TRUE(exact::SameBits(expected.Values(), actual.Values()));
      for (size_t i = static_cast<size_t>(period) + 1; i < 300; ++i) {
        ASSERT_TRUE(std::isfinite(actual[i])) << "index " << i;
      }
    }
  }
}

}  // namespace
