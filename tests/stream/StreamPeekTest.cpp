// QuorvaneStreamPeek: the values of a price not taken, bit for bit those of
// the push of that price that follows, with not a byte of the state changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quorvane_stream.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/HostEnvironment.h"
#include "tests/support/TestSeries.h"
#include "tests/support/UnwrittenFloat.h"

namespace {

using Values = std::array<float, 3>;

using unwritten::Unwritten;

Values UnwrittenValues() { return {Unwritten(), Unwritten(), Unwritten()}; }

// A state of its own, in memory aligned for a double.
class Stream {
 public:
  explicit Stream(int32_t period)
      : size_(QuorvaneStreamStateSize(period)), memory_(static_cast<size_t>(size_) / sizeof(double)) {
    EXPECT_EQ(1, QuorvaneStreamInit(memory_.data(), size_, period));
  }
  void *state() { return memory_.data(); }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> bytes(static_cast<size_t>(size_));
    std::memcpy(bytes.data(), memory_.data(), bytes.size());
    return bytes;
  }

 private:
  int32_t size_;
  std::vector<double> memory_;
};

// Peeks at the next price and at others (NaN, infinities, the price before),
// each against the state's bytes before and after; then pushes the next
// price, which must give the bits its peek gave, or nothing where the peek
// gave nothing.
class PeekThenPush {
 public:
  PeekThenPush(Stream &stream, std::mt19937_64 &random) : stream_(stream), random_(random) {}

  void At(const std::vector<float> &prices, size_t i) {
    const std::vector<unsigned char> before = stream_.Bytes();
    Values peeked = UnwrittenValues();
    const int32_t peekedAny = QuorvaneStreamPeek(stream_.state(), prices[i], peeked.data());
    const float others[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            i > 0 ? prices[i - 1] : 1.0f, static_cast<float>(random_() % 1000)};
    for (float other : others) {
      Values values = UnwrittenValues();
      EXPECT_EQ(peekedAny, QuorvaneStreamPeek(stream_.state(), other, values.data()));
    }
    ASSERT_TRUE(before == stream_.Bytes()) << "a peek changed the state before index " << i;

    Values pushed = UnwrittenValues();
    const int32_t pushedAny = QuorvaneStreamPush(stream_.state(), prices[i], pushed.data());
    EXPECT_EQ(pushedAny, peekedAny) << "at index " << i;
    EXPECT_TRUE(exact::SameBits(pushed.data(), peeked.data(), 3)) << "at index " << i;
    if (pushedAny == 1) ++computed_;
  }

  int computed() const { return computed_; }

 private:
  Stream &stream_;
  std::mt19937_64 &random_;
  int computed_ = 0;
};

// Long random series of every kind (NaN, infinities, subnormals and flat
// runs among them), with batches between the peeks now and then so that the
// buffer fills and drops its older prices at every point; windows from one
// sample to more than a chunk of the reference waves.
TEST(StreamPeek, GivesTheBitsOfTheFollowingPushAndChangesNothing) {
  std::mt19937_64 random(20261224);
  for (int32_t period : {1, 2, 3, 14, 20, 64, 263, 264, 265, 2047, 2048, 2049, 3000}) {
    // Long windows cost the most under an emulator: two kinds of series
    // for them, the walk and the walk with NaN, infinities and runs.
    const bool longWindow = period > 1000;
    for (int kind = 0; kind < testseries::kKinds; kind += longWindow ? testseries::kKinds - 1 : 1) {
      const int32_t count = period + (longWindow ? 400 : 1500);
      SCOPED_TRACE(testing::Message() << "period " << period << ", kind " << kind);
      const std::vector<float> prices = testseries::OfKind(kind, count, random);
      Stream stream(period);
      PeekThenPush check(stream, random);
      // Most of the warm-up in one batch, the rest a price at a time.
      const int32_t warmUp = std::max(0, period - 3);
      QuorvaneStreamPushMany(stream.state(), prices.data(), warmUp, nullptr, nullptr, nullptr);
      for (size_t i = static_cast<size_t>(warmUp); i < prices.size();) {
        if (random() % 64 == 0) {
          const uint64_t longest = static_cast<uint64_t>(std::min(100, 2 * period + 20));
          const size_t batch = std::min<size_t>(prices.size() - i, static_cast<size_t>(1 + random() % longest));
          QuorvaneStreamPushMany(stream.state(), prices.data() + i, static_cast<int32_t>(batch), nullptr, nullptr,
                                 nullptr);
          i += batch;
          continue;
        }
        check.At(prices, i);
        if (testing::Test::HasFatalFailure()) return;
        ++i;
      }
      EXPECT_GT(check.computed(), (count - period) / 4);
    }
  }
}

// In the warm-up a peek gives nothing, as the push would, and leaves
// `values` alone; the first computed index is period + 1.
TEST(StreamPeek, GivesNothingInTheWarmUp) {
  for (int32_t period : {1, 2, 20}) {
    SCOPED_TRACE(testing::Message() << "period " << period);
    Stream stream(period);
    for (int32_t i = 0; i <= period + 2; ++i) {
      Values values = UnwrittenValues();
      const int32_t expected = i > period ? 1 : 0;
      EXPECT_EQ(expected, QuorvaneStreamPeek(stream.state(), 100.0f + static_cast<float>(i), values.data()))
          << "index " << i;
      if (expected == 0) {
        EXPECT_TRUE(exact::SameBits(UnwrittenValues().data(), values.data(), 3));
      }
      EXPECT_EQ(expected, QuorvaneStreamPush(stream.state(), 100.0f + static_cast<float>(i), nullptr));
    }
  }
}

TEST(StreamPeek, RefusesWhatIsNotAState) {
  Stream stream(5);
  const std::vector<float> prices = testseries::RandomWalk(20, 2, 100.0, 1.0);
  QuorvaneStreamPushMany(stream.state(), prices.data(), 20, nullptr, nullptr, nullptr);
  Values values = UnwrittenValues();
  EXPECT_EQ(1, QuorvaneStreamPeek(stream.state(), 100.0f, values.data()));
  EXPECT_EQ(0, QuorvaneStreamPeek(stream.state(), 100.0f, nullptr));
  EXPECT_EQ(0, QuorvaneStreamPeek(nullptr, 100.0f, values.data()));
  std::vector<double> never(64, 0.0);
  values = UnwrittenValues();
  EXPECT_EQ(0, QuorvaneStreamPeek(never.data(), 100.0f, values.data())) << "memory never set up";
  EXPECT_TRUE(exact::SameBits(UnwrittenValues().data(), values.data(), 3));
}

// The host's floating-point environment changes no peeked value and is the
// host's again after each peek.
TEST(StreamPeek, TheHostsEnvironmentChangesNoValueAndIsRestored) {
  using namespace hostenvironment;
  std::vector<float> prices = testseries::RandomWalk(200, 21, 100.0, 1.0);
  for (size_t i = 0; i < 40; ++i) prices[120 + i] = static_cast<float>(i + 1) * 1e-43f;  // subnormal
  Stream stream(20);
  QuorvaneStreamPushMany(stream.state(), prices.data(), 100, nullptr, nullptr, nullptr);
  for (size_t i = 100; i < prices.size(); ++i) {
    Values expected = UnwrittenValues();
    ASSERT_EQ(1, QuorvaneStreamPeek(stream.state(), prices[i], expected.data()));
    for (const HostEnvironment &host : kHosts) {
      SCOPED_TRACE(testing::Message() << "index " << i << " under " << host.name);
      Values values = UnwrittenValues();
      {
        HostEnvironmentScope scope(host);
        const EnvironmentSnapshot before;
        EXPECT_EQ(1, QuorvaneStreamPeek(stream.state(), prices[i], values.data()));
        EXPECT_TRUE(before == EnvironmentSnapshot()) << "the host's environment was not restored";
      }
      EXPECT_TRUE(exact::SameBits(expected.data(), values.data(), 3));
    }
    QuorvaneStreamPush(stream.state(), prices[i], nullptr);
  }
}

}  // namespace
