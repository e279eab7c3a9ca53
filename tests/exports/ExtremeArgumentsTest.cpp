// Arguments at the edges of what a host can pass: the largest and smallest
// periods and counts, windows of thousands of samples, series of tens of
// millions, and calls from threads with small stacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <pthread.h>
#endif

#include "exports/IndicatorSeries.h"
#include "phasor/kernel/PhasorKernel.h"
#include "tests/support/AngleSeries.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/ExportTable.h"
#include "tests/support/GuardedOutput.h"
#include "tests/support/TestSeries.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(ExtremeArguments, LimitsOfPeriodAndCount) {
  const std::vector<float> input = testseries::RandomWalk(100, 3, 50.0, 1.0);
  struct Case {
    int32_t period, count;
    int64_t first, end;
  };
  const Case cases[] = {
      {kMax, 100, 0, 0},  {kMax - 1, 100, 0, 0}, {kMin, 100, 0, 100}, {kMin, kMin, 0, 0}, {5, kMin, 0, 0},
      {kMax, kMin, 0, 0}, {kMin, 0, 0, 0},       {-1, 1, 0, 1},       {98, 100, 99, 100}, {99, 100, 0, 0},
  };
  for (const ExportUnderTest &e : kExports) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << e.name << ", period " << c.period << ", count " << c.count);
      GuardedOutput output(c.count);
      e.library(input.data(), c.period, c.count, output.data());
      EXPECT_TRUE(output.WrittenExactly(c.first, c.end));
    }
  }
  std::vector<float> output(100);
  EXPECT_EQ(kMin, CyclePeriods(input.data(), 5, kMin, output.data()));
}

// A window of thousands of samples: the reference waves no longer fit in one
// chunk and are worked out again for each block. Both kernels must agree.
TEST(ExtremeArguments, WindowsOfThousandsOfSamples) {
  const std::vector<float> input = testseries::RandomWalk(12000, 5, 100.0, 1.0);
  for (int32_t period : {3000, 9999}) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    std::vector<double> baseline(input.size()), fastest(input.size());
    quorvane::WriteAngleSeries(input.data(), period, 12000, baseline.data(), quorvane::InstructionSet::Baseline);
    quorvane::WriteAngleSeries(input.data(), period, 12000, fastest.data(), quorvane::InstructionSet::Fastest);
    EXPECT_TRUE(exact::SameBits(baseline.data() + period + 1, fastest.data() + period + 1,
                                static_cast<size_t>(11999 - period)));
    for (size_t i = static_cast<size_t>(period) + 1; i < input.size(); ++i) {
      ASSERT_TRUE(baseline[i] >= -270.0 && baseline[i] <= 180.0 + 1e-6) << i << ": " << baseline[i];
    }
  }
}

TEST(ExtremeArguments, TensOfMillionsOfSamples) {
  constexpr int32_t kCount = 30000000;
  std::vector<float> series(kCount);
  for (int32_t i = 0; i < kCount; ++i) series[static_cast<size_t>(i)] = static_cast<float>((int64_t{i} * 7919) % 1000);
  std::vector<float> output(kCount, -5.0f);
  TrendState(series.data(), 4, kCount, output.data());
  size_t wrong = 0;
  for (int32_t i = 0; i < kCount; ++i) {
    const float value = output[static_cast<size_t>(i)];
    if (i <= 4 ? value != -5.0f : !(value == -1.0f || value == 0.0f || value == 1.0f)) ++wrong;
  }
  EXPECT_EQ(0u, wrong);
}

// Runs `work` on a new thread with a stack of `bytes`, as small as a host's
// worker threads may have.
#if defined(_WIN32)
template <typename Work>
DWORD WINAPI RunWork(LPVOID work) {
  (*static_cast<Work *>(work))();
  return 0;
}

template <typename Work>
void RunOnSmallStack(size_t bytes, Work work) {
  HANDLE thread = CreateThread(nullptr, bytes, RunWork<Work>, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
template <typename Work>
void *RunWork(void *work) {
  (*static_cast<Work *>(work))();
  return nullptr;
}

template <typename Work>
void RunOnSmallStack(size_t bytes, Work work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, bytes));
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attributes, RunWork<Work>, &work));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}
#endif

// The stack a call uses does not grow with the window or the series: 128 KiB
// is enough for any of them.
TEST(ExtremeArguments, CallsFitInASmallThreadStack) {
  const std::vector<float> input = testseries::RandomWalk(12000, 9, 100.0, 1.0);
  for (int32_t period : {20, 5000, 11000}) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    std::vector<float> expected(input.size()), actual(input.size());
    PhasorIndicator(input.data(), period, 12000, expected.data());
    RunOnSmallStack(128 * 1024, [&] { PhasorIndicator(input.data(), period, 12000, actual.data()); });
    EXPECT_TRUE(exact::SameBits(expected, actual));
  }
}

}  // namespace
