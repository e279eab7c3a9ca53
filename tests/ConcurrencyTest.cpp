// Calls from several threads at once share nothing but the arrays passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "support/ExactCompare.h"
#include "support/ExportTable.h"
#include "support/TestSeries.h"

namespace {

TEST(Concurrency, CallsOnSharedInputFromManyThreadsGiveTheSingleThreadedBits) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  constexpr int32_t kCount = 2000;
  const std::vector<float> input = testseries::RandomWalk(kCount, 31, 100.0, 1.0);
  const int32_t periods[] = {5, 20, 37};

  std::vector<std::vector<float>> expected;
  for (const ExportUnderTest &e : kExports) {
    for (int32_t period : periods) {
      expected.emplace_back(kCount);
      e.library(input.data(), period, kCount, expected.back().data());
    }
  }

  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<float> output(kCount);
      for (int round = 0; round < kRounds; ++round) {
        // Each thread starts at another export, so that different exports overlap.
        const size_t job = static_cast<size_t>(t + round) % expected.size();
        const ExportUnderTest &e = kExports[job / 3];
        std::fill(output.begin(), output.end(), 0.0f);
        e.library(input.data(), periods[job % 3], kCount, output.data());
        if (!exact::SameBits(expected[job], output)) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, mismatches[static_cast<size_t>(t)]) << "thread " << t;
}

}  // namespace
