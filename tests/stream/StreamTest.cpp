// The stream library against the three exports, through the two shared
// libraries as hosts load them: at the newest index of every prefix of a
// series, a stream gives the bits that PhasorIndicator, CyclePeriods and
// TrendState write at that index when called on that prefix, however the
// prices are fed (one at a time, in batches, in place) and across states
// copied to other memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quorvane.h"
#include "quorvane_stream.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/HostEnvironment.h"
#include "tests/support/TestSeries.h"
#include "tests/support/UnwrittenFloat.h"

namespace {

using Values = std::array<float, 3>;  // phasor, cycle period, trend state

using unwritten::IsUnwritten;
using unwritten::Unwritten;

void CyclePeriodsSeries(const float *input, int32_t period, int32_t count, float *output) {
  (void)CyclePeriods(input, period, count, output);
}

using SeriesFunction = void (*)(const float *, int32_t, int32_t, float *);
const SeriesFunction kExports[3] = {PhasorIndicator, CyclePeriodsSeries, TrendState};
const char *const kNames[3] = {"phasor", "cycle period", "trend state"};

// What the exports write at index n - 1 when called on the first n prices.
Values ExportsAtNewest(const std::vector<float> &prices, int32_t period, int32_t n) {
  Values values;
  std::vector<float> output(static_cast<size_t>(n));
  for (int e = 0; e < 3; ++e) {
    std::fill(output.begin(), output.end(), Unwritten());
    kExports[e](prices.data(), period, n, output.data());
    values[static_cast<size_t>(e)] = output.back();
  }
  return values;
}

// The exports' values at the newest index of every prefix, each from its
// own call on that prefix.
std::vector<Values> ExpectedAtEveryPrefix(const std::vector<float> &prices, int32_t period) {
  std::vector<Values> expected;
  for (int32_t n = 1; n <= static_cast<int32_t>(prices.size()); ++n) {
    expected.push_back(ExportsAtNewest(prices, period, n));
  }
  return expected;
}

// The same from one call on the whole series, for series too long to call
// the exports on every prefix of; a sample of prefixes is called on its own
// and must agree.
std::vector<Values> ExpectedFromWholeSeries(const std::vector<float> &prices, int32_t period, std::mt19937_64 &random,
                                            int samples = 5) {
  const int32_t count = static_cast<int32_t>(prices.size());
  std::vector<float> outputs[3];
  for (int e = 0; e < 3; ++e) {
    outputs[e].assign(prices.size(), Unwritten());
    kExports[e](prices.data(), period, count, outputs[e].data());
  }
  std::vector<Values> expected(prices.size());
  for (size_t i = 0; i < prices.size(); ++i) expected[i] = {outputs[0][i], outputs[1][i], outputs[2][i]};
  for (int sample = 0; sample < samples; ++sample) {
    // The prefixes one and two prices short, and others anywhere.
    const int32_t n =
        sample < 2 ? count - 1 - sample : 1 + static_cast<int32_t>(random() % static_cast<uint64_t>(count));
    const Values own = ExportsAtNewest(prices, period, n);
    for (size_t e = 0; e < 3; ++e) {
      EXPECT_TRUE(exact::SameBits(own[e], expected[static_cast<size_t>(n - 1)][e]))
          << kNames[e] << " of the prefix of " << n << " prices";
    }
  }
  return expected;
}

// A stream's state in memory of its own, `offset` (0 or 8) bytes past a
// 16-byte boundary, so that states move between differently aligned places.
class StreamMemory {
 public:
  StreamMemory(int32_t size, size_t offset) : bytes_(static_cast<size_t>(size) + 32) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(bytes_.data());
    state_ = bytes_.data() + ((16 - base % 16) % 16) + offset;
  }
  void *state() { return state_; }

 private:
  std::vector<unsigned char> bytes_;
  unsigned char *state_;
};

// Feeds a series to a stream in pieces of random lengths, each piece one
// price at a time or in one batch (with some outputs left out, or written
// over the prices), moving the state to other memory now and then, and
// compares every index with `expected`.
class StreamFeeder {
 public:
  StreamFeeder(int32_t period, std::mt19937_64 &random) : period_(period), random_(random) {
    size_ = QuorvaneStreamStateSize(period);
    memory_.emplace_back(size_, 0);
    EXPECT_EQ(1, QuorvaneStreamInit(memory_.back().state(), size_, period));
  }

  void Feed(const std::vector<float> &prices, const std::vector<Values> &expected,
            const std::vector<int32_t> &pieces = {}) {
    size_t at = 0;
    for (size_t p = 0; at < prices.size(); ++p) {
      const size_t longest = prices.size() - at;
      const size_t piece = std::min<size_t>(
          longest, p < pieces.size() ? static_cast<size_t>(pieces[p])
                                     : static_cast<size_t>(1 + random_() % (2 * static_cast<uint64_t>(period_) + 40)));
      const int mode = static_cast<int>(random_() % 4);
      SCOPED_TRACE(testing::Message() << "prices " << at << " to " << at + piece - 1 << ", mode " << mode);
      if (mode == 0) {
        PushOneByOne(prices, expected, at, piece);
      } else {
        PushBatch(prices, expected, at, piece, mode);
      }
      at += piece;
      if (random_() % 4 == 0) MoveState();
    }
  }

  int moves() const { return moves_; }
  void *state() { return memory_.back().state(); }

 private:
  void PushOneByOne(const std::vector<float> &prices, const std::vector<Values> &expected, size_t at, size_t piece) {
    for (size_t i = at; i < at + piece; ++i) {
      Values values = {Unwritten(), Unwritten(), Unwritten()};
      const int32_t written = QuorvaneStreamPush(state(), prices[i], values.data());
      ExpectSame(expected[i], values, written, i);
    }
  }

  // Mode 1 writes all three arrays, mode 2 leaves some out, mode 3 writes
  // the phasor over a copy of the prices themselves.
  void PushBatch(const std::vector<float> &prices, const std::vector<Values> &expected, size_t at, size_t piece,
                 int mode) {
    std::vector<float> input(prices.begin() + static_cast<std::ptrdiff_t>(at),
                             prices.begin() + static_cast<std::ptrdiff_t>(at + piece));
    std::vector<float> outputs[3];
    for (std::vector<float> &output : outputs) output.assign(piece, Unwritten());
    float *arrays[3] = {outputs[0].data(), outputs[1].data(), outputs[2].data()};
    const uint64_t leftOut = mode == 2 ? random_() % 8 : 0;
    for (int e = 0; e < 3; ++e) {
      if (leftOut & (uint64_t{1} << e)) arrays[e] = nullptr;
    }
    if (mode == 3) arrays[0] = input.data();
    const int32_t written =
        QuorvaneStreamPushMany(state(), input.data(), static_cast<int32_t>(piece), arrays[0], arrays[1], arrays[2]);
    int32_t computed = 0;
    for (size_t j = 0; j < piece; ++j) {
      const Values &want = expected[at + j];
      computed += IsUnwritten(want[0]) ? 0 : 1;
      for (size_t e = 0; e < 3; ++e) {
        if (arrays[e] == nullptr) continue;
        // Over the prices, a warm-up index keeps its price.
        const float unwritten = (mode == 3 && e == 0) ? prices[at + j] : Unwritten();
        const float wanted = IsUnwritten(want[e]) ? unwritten : want[e];
        EXPECT_TRUE(exact::SameBits(wanted, arrays[e][j])) << kNames[e] << " at index " << at + j;
      }
    }
    EXPECT_EQ(computed, written);
  }

  void ExpectSame(const Values &want, const Values &got, int32_t written, size_t index) {
    const bool computed = !IsUnwritten(want[0]);
    EXPECT_EQ(computed ? 1 : 0, written) << "at index " << index;
    for (size_t e = 0; e < 3; ++e) {
      EXPECT_TRUE(exact::SameBits(want[e], got[e])) << kNames[e] << " at index " << index;
    }
  }

  // Copies the state to other memory, as a host that saves it and loads it
  // elsewhere would, and spoils the old memory: the copy must need nothing
  // of it.
  void MoveState() {
    memory_.emplace_back(size_, moves_ % 2 == 0 ? 8 : 0);
    std::memcpy(memory_.back().state(), memory_[memory_.size() - 2].state(), static_cast<size_t>(size_));
    std::memset(memory_[memory_.size() - 2].state(), 0xA5, static_cast<size_t>(size_));
    memory_.erase(memory_.begin(), memory_.end() - 1);
    ++moves_;
  }

  int32_t period_;
  std::mt19937_64 &random_;
  int32_t size_ = 0;
  std::vector<StreamMemory> memory_;
  int moves_ = 0;
};

TEST(Stream, EveryPrefixOfRandomSeries) {
  std::mt19937_64 random(20261222);
  int moves = 0;
  for (int round = 0; round < 90; ++round) {
    // Mostly short windows, as hosts use them, and some of thousands of samples.
    const bool long_window = round % 15 == 7;
    const int32_t period =
        long_window ? 500 + static_cast<int32_t>(random() % 2500) : 1 + static_cast<int32_t>(random() % 70);
    const int32_t count = period + static_cast<int32_t>(random() % (long_window ? 90 : 400));
    const int kind = static_cast<int>(random() % testseries::kKinds);
    SCOPED_TRACE(testing::Message() << "round " << round << ": period " << period << ", count " << count << ", kind "
                                    << kind);
    const std::vector<float> prices = testseries::OfKind(kind, count, random);
    StreamFeeder feeder(period, random);
    feeder.Feed(prices, ExpectedAtEveryPrefix(prices, period));
    moves += feeder.moves();
  }
  EXPECT_GT(moves, 50) << "states were moved between pieces";
}

// Batches at the edges of the blocks in which windows are summed and of the
// buffer of prices a state keeps, for windows around those sizes.
TEST(Stream, BatchesAtTheEdgesOfBlocksAndBuffers) {
  std::mt19937_64 random(5);
  for (int32_t period : {1, 2, 3, 255, 256, 257, 511, 512, 513, 1025}) {
    const int32_t block = 256;
    const int32_t room = std::max(period, block);
    const std::vector<int32_t> pieces = {period + 1, 1,         room - 1, 1,          room,        room + 1,
                                         block,      block + 1, 2 * room, period - 1, 3 * room + 5};
    int32_t count = 0;
    for (int32_t piece : pieces) count += std::max(piece, 1);
    SCOPED_TRACE(testing::Message() << "period " << period << ", count " << count);
    const std::vector<float> prices = testseries::OfKind(static_cast<int>(period % testseries::kKinds), count, random);
    StreamFeeder feeder(period, random);
    feeder.Feed(prices, ExpectedFromWholeSeries(prices, period, random), pieces);
  }
}

TEST(Stream, TheLongestPeriod) {
  const int32_t period = QUORVANE_STREAM_MAX_PERIOD;
  EXPECT_GT(QuorvaneStreamStateSize(period), 0);
  EXPECT_EQ(0, QuorvaneStreamStateSize(period + 1));
  std::mt19937_64 random(3);
  const std::vector<float> prices = testseries::RandomWalk(period + 4, 17, 100.0, 1.0);
  StreamFeeder feeder(period, random);
  feeder.Feed(prices, ExpectedFromWholeSeries(prices, period, random, 1), {period, 2, 2});
}

TEST(Stream, StateSizes) {
  struct Case {
    int32_t period;
    bool taken;
  };
  const Case cases[] = {{1, true},
                        {2, true},
                        {20, true},
                        {QUORVANE_STREAM_MAX_PERIOD, true},
                        {0, false},
                        {-1, false},
                        {-20, false},
                        {QUORVANE_STREAM_MAX_PERIOD + 1, false},
                        {std::numeric_limits<int32_t>::max(), false},
                        {std::numeric_limits<int32_t>::min(), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period);
    const int32_t size = QuorvaneStreamStateSize(c.period);
    if (!c.taken) {
      EXPECT_EQ(0, size);
      continue;
    }
    // A multiple of a double, growing with the window, about 24 bytes a sample.
    EXPECT_EQ(0, size % 8);
    EXPECT_GE(size, 24 * c.period);
    EXPECT_LE(size, 24 * static_cast<int64_t>(c.period) + 2048);
  }
  EXPECT_LT(QuorvaneStreamStateSize(20), QuorvaneStreamStateSize(200));
}

// Init refuses what it cannot take and touches nothing then.
TEST(Stream, InitRefusesAndTouchesNothing) {
  const int32_t size = QuorvaneStreamStateSize(20);
  struct Case {
    const char *what;
    size_t offset;
    int32_t size, period;
    int32_t result;
  };
  const Case cases[] = {
      {"all right", 0, size, 20, 1},
      {"more memory than needed", 8, size + 100, 20, 1},
      {"one byte short", 0, size - 1, 20, 0},
      {"no memory", 0, 0, 20, 0},
      {"a negative size", 0, -size, 20, 0},
      {"memory aligned for a float only", 4, size, 20, 0},
      {"memory at an odd address", 1, size, 20, 0},
      {"a period of 0", 0, size, 0, 0},
      {"a negative period", 0, size, -3, 0},
      {"a period above the longest", 0, std::numeric_limits<int32_t>::max(), QUORVANE_STREAM_MAX_PERIOD + 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> memory(static_cast<size_t>(size) + 256, 0x5A);
    const uintptr_t base = reinterpret_cast<uintptr_t>(memory.data());
    unsigned char *state = memory.data() + ((16 - base % 16) % 16) + c.offset;
    EXPECT_EQ(c.result, QuorvaneStreamInit(state, c.size, c.period));
    const bool untouched = std::all_of(memory.begin(), memory.end(), [](unsigned char b) { return b == 0x5A; });
    EXPECT_EQ(c.result == 0, untouched);
  }
  EXPECT_EQ(0, QuorvaneStreamInit(nullptr, size, 20));
}

// Calls that take nothing leave the stream as it was: it goes on with the
// same bits as a stream that never saw them.
TEST(Stream, CallsThatTakeNothing) {
  const std::vector<float> prices = testseries::RandomWalk(200, 8, 100.0, 1.0);
  const int32_t size = QuorvaneStreamStateSize(20);
  StreamMemory plain(size, 0), disturbed(size, 0);
  ASSERT_EQ(1, QuorvaneStreamInit(plain.state(), size, 20));
  ASSERT_EQ(1, QuorvaneStreamInit(disturbed.state(), size, 20));
  float values[3];
  EXPECT_EQ(0, QuorvaneStreamPush(nullptr, 1.0f, values));
  EXPECT_EQ(0, QuorvaneStreamPushMany(nullptr, prices.data(), 10, nullptr, nullptr, nullptr));
  std::vector<unsigned char> never(static_cast<size_t>(size), 0);
  EXPECT_EQ(0, QuorvaneStreamPush(never.data(), 1.0f, values)) << "memory never set up";
  std::vector<float> output(200, Unwritten()), expected(200, Unwritten());
  for (int32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(0, QuorvaneStreamPushMany(disturbed.state(), nullptr, 5, output.data(), nullptr, nullptr));
    EXPECT_EQ(0, QuorvaneStreamPushMany(disturbed.state(), prices.data(), 0, output.data(), nullptr, nullptr));
    EXPECT_EQ(0, QuorvaneStreamPushMany(disturbed.state(), prices.data(), -4, output.data(), nullptr, nullptr));
    // A null `values` takes the price all the same.
    if (i % 3 == 0) {
      (void)QuorvaneStreamPush(disturbed.state(), prices[static_cast<size_t>(i)], nullptr);
    } else {
      (void)QuorvaneStreamPushMany(disturbed.state(), &prices[static_cast<size_t>(i)], 1,
                                   &output[static_cast<size_t>(i)], nullptr, nullptr);
    }
    (void)QuorvaneStreamPushMany(plain.state(), &prices[static_cast<size_t>(i)], 1, &expected[static_cast<size_t>(i)],
                                 nullptr, nullptr);
    if (i % 3 == 0) output[static_cast<size_t>(i)] = expected[static_cast<size_t>(i)];
  }
  EXPECT_TRUE(exact::SameBits(expected, output));
  EXPECT_FALSE(IsUnwritten(expected[199]));
  EXPECT_TRUE(IsUnwritten(output[1]) && IsUnwritten(output[20]) && !IsUnwritten(output[21]));
}

// The host's floating-point environment changes no value, in Init, Push and
// PushMany, and is the host's again after each call.
TEST(Stream, TheHostsEnvironmentChangesNoValueAndIsRestored) {
  using namespace hostenvironment;
  // Subnormal prices: flush-to-zero or denormals-are-zero would change them.
  std::vector<float> prices = testseries::RandomWalk(300, 21, 100.0, 1.0);
  for (size_t i = 0; i < 60; ++i) prices[150 + i] = static_cast<float>(i + 1) * 1e-43f;
  const int32_t period = 20, size = QuorvaneStreamStateSize(period);
  auto run = [&](bool oneByOne, const HostEnvironment *host) {
    std::vector<float> output(prices.size() * 3, Unwritten());
    StreamMemory memory(size, 0);
    auto call = [&](auto &&function) {
      if (host == nullptr) return function();
      HostEnvironmentScope scope(*host);
      const EnvironmentSnapshot before;
      const auto result = function();
      EXPECT_TRUE(before == EnvironmentSnapshot()) << "the host's environment was not restored";
      return result;
    };
    EXPECT_EQ(1, call([&] { return QuorvaneStreamInit(memory.state(), size, period); }));
    if (oneByOne) {
      for (size_t i = 0; i < prices.size(); ++i) {
        call([&] { return QuorvaneStreamPush(memory.state(), prices[i], &output[3 * i]); });
      }
    } else {
      const size_t n = prices.size();
      call([&] {
        return QuorvaneStreamPushMany(memory.state(), prices.data(), static_cast<int32_t>(n), output.data(),
                                      output.data() + n, output.data() + 2 * n);
      });
      std::vector<float> interleaved(output.size());
      for (size_t i = 0; i < n; ++i) {
        for (size_t e = 0; e < 3; ++e) interleaved[3 * i + e] = output[e * n + i];
      }
      output = interleaved;
    }
    return output;
  };
  for (bool oneByOne : {true, false}) {
    const std::vector<float> expected = run(oneByOne, nullptr);
    for (const HostEnvironment &host : kHosts) {
      SCOPED_TRACE(testing::Message() << (oneByOne ? "Push" : "PushMany") << " under " << host.name);
      EXPECT_TRUE(exact::SameBits(expected, run(oneByOne, &host)));
    }
  }
}

}  // namespace
