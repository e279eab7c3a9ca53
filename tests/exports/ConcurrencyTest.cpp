// Calls from many threads at once share nothing but the arrays passed: under
// load, every call gives the bits of a single-threaded call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/support/ExactCompare.h"
#include "tests/support/ExportTable.h"
#include "tests/support/TestSeries.h"

namespace {

TEST(Concurrency, ManyThreadsOnSharedInputGiveTheSingleThreadedBits) {
  constexpr int kThreads = 8;
  constexpr int32_t kCount = 3000;
  const auto kDuration = std::chrono::milliseconds(1500);
  const std::vector<float> input = testseries::RandomWalk(kCount, 31, 100.0, 1.0);
  const int32_t periods[] = {5, 20, 37, 600};

  std::vector<std::vector<float>> expected;
  for (const ExportUnderTest &e : kExports) {
    for (int32_t period : periods) {
      expected.emplace_back(kCount);
      e.library(input.data(), period, kCount, expected.back().data());
    }
  }

  std::atomic<long> calls{0}, mismatches{0};
  const auto deadline = std::chrono::steady_clock::now() + kDuration;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<float> output(kCount);
      // Each thread starts at another job, so that different exports overlap.
      for (size_t job = static_cast<size_t>(t); std::chrono::steady_clock::now() < deadline; ++job) {
        const size_t which = job % expected.size();
        std::fill(output.begin(), output.end(), 0.0f);
        kExports[which / 4].library(input.data(), periods[which % 4], kCount, output.data());
        if (!exact::SameBits(expected[which], output)) ++mismatches;
        ++calls;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::printf("%d threads made %ld calls in %lld ms\n", kThreads, calls.load(),
              static_cast<long long>(kDuration.count()));
  EXPECT_GE(calls.load(), kThreads);
  EXPECT_EQ(0, mismatches.load());
}

}  // namespace
