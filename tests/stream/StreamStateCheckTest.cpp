// Stream states as bytes from outside: QuorvaneStreamCheck takes every state
// the pushes leave and refuses every state they could not have left, and no
// change to any byte makes a push, a batch or a peek read or write outside
// the state its header describes, or write a value the library never writes.
// The states sit at the end of memory followed by a page that may not be
// touched, so that any access past their end faults in every build.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "quorvane_stream.h"
#include "stream/StreamLayout.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/GuardPages.h"
#include "tests/support/TestSeries.h"
#include "tests/support/UnwrittenFloat.h"

namespace {

using quorvane::StreamHeader;

using unwritten::IsUnwritten;
using unwritten::Unwritten;

// A walk with a NaN, an infinity and a flat stretch in it.
std::vector<float> Prices(int32_t count, uint64_t seed) {
  std::vector<float> prices = testseries::RandomWalk(count, seed, 100.0, 1.0);
  for (size_t i = 7; i < prices.size(); i += 61) prices[i] = std::numeric_limits<float>::quiet_NaN();
  for (size_t i = 30; i < prices.size(); i += 97) prices[i] = std::numeric_limits<float>::infinity();
  for (size_t i = prices.size() / 3; i < prices.size() / 3 + 12 && i < prices.size(); ++i) prices[i] = 5.0f;
  return prices;
}

// The bytes of a stream of `period` that took `count` prices, some one at a
// time and the rest in one batch.
std::vector<unsigned char> StateAfter(int32_t period, int32_t count, uint64_t seed = 1) {
  const int32_t size = QuorvaneStreamStateSize(period);
  std::vector<double> memory(static_cast<size_t>(size) / sizeof(double));
  EXPECT_EQ(1, QuorvaneStreamInit(memory.data(), size, period));
  const std::vector<float> prices = Prices(count, seed);
  const int32_t single = count / 3;
  for (int32_t i = 0; i < single; ++i) QuorvaneStreamPush(memory.data(), prices[static_cast<size_t>(i)], nullptr);
  if (count > single) {
    QuorvaneStreamPushMany(memory.data(), prices.data() + single, count - single, nullptr, nullptr, nullptr);
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  std::memcpy(bytes.data(), memory.data(), bytes.size());
  return bytes;
}

// Values the library can write: a finite angle within the chain's range, a
// whole cycle period from 0 to 60, a trend of -1, 0 or +1.
bool InRange(const float values[3]) {
  const float angle = values[0], cyclePeriod = values[1], trend = values[2];
  return std::isfinite(angle) && static_cast<double>(angle) >= quorvane::kLowestAngle &&
         static_cast<double>(angle) <= quorvane::kHighestAngle && cyclePeriod >= 0.0f && cyclePeriod <= 60.0f &&
         cyclePeriod == std::floor(cyclePeriod) && (trend == -1.0f || trend == 0.0f || trend == 1.0f);
}

// Peeks, pushes and a batch on the state in place: each call either refuses
// or writes values the library can write, and a batch writes exactly as many
// indices as it says.
::testing::AssertionResult CallsStayInRange(void *state) {
  const float prices[] = {101.0f, std::numeric_limits<float>::quiet_NaN(), 99.5f, 100.25f};
  for (float price : prices) {
    float values[3] = {Unwritten(), Unwritten(), Unwritten()};
    const int32_t peeked = QuorvaneStreamPeek(state, price, values);
    if (peeked != 0 && (peeked != 1 || !InRange(values))) return ::testing::AssertionFailure() << "a peek";
    if (peeked == 0 && !IsUnwritten(values[0])) return ::testing::AssertionFailure() << "a peek that refused wrote";
    const int32_t pushed = QuorvaneStreamPush(state, price, values);
    if (pushed != 0 && (pushed != 1 || !InRange(values))) return ::testing::AssertionFailure() << "a push";
  }
  constexpr int32_t kBatch = 16;
  const std::vector<float> batch = testseries::RandomWalk(kBatch, 9, 100.0, 2.0);
  std::array<std::vector<float>, 3> outputs;
  for (std::vector<float> &output : outputs) output.assign(kBatch, Unwritten());
  const int32_t computed =
      QuorvaneStreamPushMany(state, batch.data(), kBatch, outputs[0].data(), outputs[1].data(), outputs[2].data());
  int32_t written = 0;
  for (size_t j = 0; j < kBatch; ++j) {
    if (IsUnwritten(outputs[0][j])) continue;
    ++written;
    const float values[3] = {outputs[0][j], outputs[1][j], outputs[2][j]};
    if (!InRange(values)) return ::testing::AssertionFailure() << "the batch's index " << j;
  }
  if (computed != written) {
    return ::testing::AssertionFailure() << "the batch says " << computed << " indices, wrote " << written;
  }
  return ::testing::AssertionSuccess();
}

// The header's fields, where they lie.
struct Field {
  const char *name;
  size_t offset, size;
};
const Field kFields[] = {
    {"tag", offsetof(StreamHeader, tag), 8},
    {"period", offsetof(StreamHeader, period), 4},
    {"capacity", offsetof(StreamHeader, capacity), 4},
    {"taken", offsetof(StreamHeader, taken), 8},
    {"held", offsetof(StreamHeader, held), 4},
    {"reserved", offsetof(StreamHeader, reserved), 4},
    {"previous angle", offsetof(StreamHeader, previousAngle), 8},
    {"previous step", offsetof(StreamHeader, previousStep), 8},
    {"cycle period", offsetof(StreamHeader, cyclePeriod), 4},
    {"wave sums", offsetof(StreamHeader, waveSums), sizeof(quorvane::WaveSums)},
};

template <typename T>
void Write(std::vector<unsigned char> &bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <typename T>
T Read(const std::vector<unsigned char> &bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// States at the points of a stream's life where the header's rules change:
// new, in the warm-up, the last warm-up index, the first computed one, the
// buffer full, and after the buffer dropped its older prices several times.
struct LifePoint {
  int32_t period, count;
};
std::vector<LifePoint> LifePoints(int32_t period) {
  const int32_t capacity = quorvane::BufferCapacity(period);
  if (period > 1000) {  // a check of a long window costs a cosine and a sine a sample: fewer points
    return {{period, period + 1}, {period, period + 2}, {period, 2 * capacity + 7}};
  }
  return {{period, 0},        {period, period / 2},   {period, period + 1},      {period, period + 2},
          {period, capacity}, {period, capacity + 1}, {period, 3 * capacity + 7}};
}

TEST(StreamCheck, TakesEveryStateThePushesLeave) {
  for (int32_t period : {1, 2, 5, 20, 300, 2049}) {
    for (const LifePoint &point : LifePoints(period)) {
      SCOPED_TRACE(testing::Message() << "period " << period << " after " << point.count << " prices");
      const std::vector<unsigned char> state = StateAfter(period, point.count);
      const int32_t size = static_cast<int32_t>(state.size());
      GuardPages memory(state.size() + 64);
      EXPECT_EQ(1, QuorvaneStreamCheck(memory.PlaceAtEnd(state.data(), state.size()), size));
      // More bytes than the state needs are allowed.
      unsigned char *start = memory.Start();
      std::memcpy(start, state.data(), state.size());
      EXPECT_EQ(1, QuorvaneStreamCheck(start, size + 64));
      // And the state goes on: the next one is taken as well.
      EXPECT_TRUE(CallsStayInRange(start));
      EXPECT_EQ(1, QuorvaneStreamCheck(start, size));
    }
  }
}

// Two streams that took the same prices are the same bytes, whatever the
// memory held before Init.
TEST(StreamCheck, TheSamePricesGiveTheSameBytes) {
  const int32_t period = 21, count = 700;  // an odd capacity: the state ends in padding
  const int32_t size = QuorvaneStreamStateSize(period);
  std::vector<unsigned char> states[2];
  for (int s = 0; s < 2; ++s) {
    std::vector<double> memory(static_cast<size_t>(size) / sizeof(double));
    std::memset(memory.data(), s == 0 ? 0x00 : 0xA7, static_cast<size_t>(size));
    ASSERT_EQ(1, QuorvaneStreamInit(memory.data(), size, period));
    const std::vector<float> prices = Prices(count, 4);
    QuorvaneStreamPushMany(memory.data(), prices.data(), count, nullptr, nullptr, nullptr);
    states[s].resize(static_cast<size_t>(size));
    std::memcpy(states[s].data(), memory.data(), states[s].size());
  }
  EXPECT_TRUE(states[0] == states[1]);
}

// Bytes too few for the state, or not where a state can be, are refused
// without a read past the bytes given: each shorter length ends at the page
// after (rounded to a whole double, so that it can start aligned), and also
// lies in a heap block of exactly its length, where AddressSanitizer sees a
// byte past it.
TEST(StreamCheck, RefusesTooFewBytesAndReadsNoneBeyondThem) {
  for (int32_t period : {1, 5, 20}) {
    const std::vector<unsigned char> state = StateAfter(period, 3 * period + 300);
    const int32_t size = static_cast<int32_t>(state.size());
    GuardPages memory(state.size());
    for (int32_t length = 0; length < size; ++length) {
      SCOPED_TRACE(testing::Message() << "period " << period << ", " << length << " of " << size << " bytes");
      const size_t placed = (static_cast<size_t>(length) + 7) / 8 * 8;
      EXPECT_EQ(0, QuorvaneStreamCheck(memory.PlaceAtEnd(state.data(), placed), length));
      if (length > 0) {
        // new[] gives memory aligned for a double, the block ending right after the bytes.
        std::unique_ptr<unsigned char[]> heap(new unsigned char[static_cast<size_t>(length)]);
        std::memcpy(heap.get(), state.data(), static_cast<size_t>(length));
        EXPECT_EQ(0, QuorvaneStreamCheck(heap.get(), length));
      }
    }
    EXPECT_EQ(1, QuorvaneStreamCheck(memory.PlaceAtEnd(state.data(), state.size()), size));
  }
  const std::vector<unsigned char> state = StateAfter(20, 50);
  const int32_t size = static_cast<int32_t>(state.size());
  std::vector<double> moved(state.size() / 8 + 2);
  std::memcpy(reinterpret_cast<unsigned char *>(moved.data()) + 4, state.data(), state.size());
  EXPECT_EQ(0, QuorvaneStreamCheck(reinterpret_cast<unsigned char *>(moved.data()) + 4, size))
      << "memory not aligned for a double";
  EXPECT_EQ(0, QuorvaneStreamCheck(nullptr, size));
  EXPECT_EQ(0, QuorvaneStreamCheck(state.data(), -size));
  EXPECT_EQ(0, QuorvaneStreamCheck(state.data(), std::numeric_limits<int32_t>::min()));
}

// Where a change of one byte must be refused: the tag, the period and the
// capacity, the reserved field, the wave sums and the waves, whose values
// follow from the period alone; and every field of the chain before the
// first index is computed, when all of them are 0. The counts and the chain
// after that may change into those of another state a stream could be in;
// the padding and the buffer of prices are never refused (any float is a
// price).
enum class Expect { Refused, Taken, Either };

Expect ForChangedByte(size_t offset, const StreamHeader &header, size_t size) {
  const size_t buffer = static_cast<size_t>(quorvane::BufferOffset(header.period));
  if (offset >= buffer && offset < size) return Expect::Taken;
  if (offset >= offsetof(StreamHeader, waveSums)) return Expect::Refused;  // the sums and the waves
  if (offset >= offsetof(StreamHeader, padding)) return Expect::Taken;
  if (offset >= offsetof(StreamHeader, previousAngle)) {
    return header.taken <= header.period + 1 ? Expect::Refused : Expect::Either;
  }
  if (offset >= offsetof(StreamHeader, reserved)) return Expect::Refused;
  if (offset >= offsetof(StreamHeader, taken)) return Expect::Either;
  return Expect::Refused;
}

TEST(StreamCheck, EveryChangedByteIsRefusedOrStaysInRange) {
  const unsigned char kChanges[] = {0x01, 0x80, 0xFF};
  int refused = 0, taken = 0;
  for (int32_t period : {1, 5, 20}) {
    const int32_t capacity = quorvane::BufferCapacity(period);
    for (int32_t count : {0, period / 2 + 1, period + 2, 3 * capacity + 7}) {
      const std::vector<unsigned char> state = StateAfter(period, count);
      const StreamHeader header = Read<StreamHeader>(state, 0);
      const int32_t size = static_cast<int32_t>(state.size());
      GuardPages memory(state.size());
      for (size_t offset = 0; offset < state.size(); ++offset) {
        for (unsigned char change : kChanges) {
          SCOPED_TRACE(testing::Message() << "period " << period << " after " << count << " prices, byte " << offset
                                          << " ^ " << static_cast<int>(change));
          std::vector<unsigned char> changed = state;
          changed[offset] ^= change;
          unsigned char *at = memory.PlaceAtEnd(changed.data(), changed.size());
          const int32_t checked = QuorvaneStreamCheck(at, size);
          switch (ForChangedByte(offset, header, state.size())) {
            case Expect::Refused: EXPECT_EQ(0, checked); break;
            case Expect::Taken: EXPECT_EQ(1, checked); break;
            case Expect::Either: break;
          }
          (checked == 1 ? taken : refused) += 1;
          ASSERT_TRUE(CallsStayInRange(at));
          // A state that was whole stays whole.
          if (checked == 1) {
            EXPECT_EQ(1, QuorvaneStreamCheck(at, size));
          }
        }
      }
    }
  }
  EXPECT_GT(refused, 1000);
  EXPECT_GT(taken, 1000);
}

// Two fields of the header at a time set to what they are in a stream of a
// longer period that took the same prices. Only the period and its capacity
// together describe a consistent, longer state: the memory at hand is too
// short for it, and where the memory is long enough, its waves are not those
// of the longer period. Either way, no call reads or writes past the state
// the header describes.
TEST(StreamCheck, PairsOfFieldsOfALongerPeriodAreRefused) {
  const int32_t period = 20, count = 700;
  const std::vector<unsigned char> state = StateAfter(period, count);
  const int32_t size = static_cast<int32_t>(state.size());
  for (int32_t longer : {21, 300, 5000}) {
    const std::vector<unsigned char> other = StateAfter(longer, count);
    const int32_t described = QuorvaneStreamStateSize(longer);
    GuardPages small(state.size()), large(static_cast<size_t>(described));
    for (size_t a = 0; a < std::size(kFields); ++a) {
      for (size_t b = a + 1; b < std::size(kFields); ++b) {
        SCOPED_TRACE(testing::Message() << "the " << kFields[a].name << " and the " << kFields[b].name << " of period "
                                        << longer);
        std::vector<unsigned char> changed = state;
        for (const Field &field : {kFields[a], kFields[b]}) {
          std::memcpy(changed.data() + field.offset, other.data() + field.offset, field.size);
        }
        const int32_t newPeriod = Read<int32_t>(changed, offsetof(StreamHeader, period));
        const int32_t newCapacity = Read<int32_t>(changed, offsetof(StreamHeader, capacity));
        unsigned char *at = small.PlaceAtEnd(changed.data(), changed.size());
        if (newPeriod == period && newCapacity == quorvane::BufferCapacity(period)) {
          // The same state is described, with the other field of the longer one.
          ASSERT_TRUE(CallsStayInRange(at));
          continue;
        }
        EXPECT_EQ(0, QuorvaneStreamCheck(at, size));
        if (newPeriod == longer && newCapacity == quorvane::BufferCapacity(longer)) {
          // The header describes a whole state of the longer period: in memory
          // that long, with other bytes after the short state's, it is still
          // refused, and the calls keep within it.
          unsigned char *room = large.EndingAtGuard(static_cast<size_t>(described));
          std::memset(room, 0xA5, static_cast<size_t>(described));
          std::memcpy(room, changed.data(), changed.size());
          EXPECT_EQ(0, QuorvaneStreamCheck(room, described));
          EXPECT_TRUE(CallsStayInRange(room));
        } else {
          // Any other mix is refused by every call, which then touches nothing.
          float values[3] = {Unwritten(), Unwritten(), Unwritten()};
          EXPECT_EQ(0, QuorvaneStreamPush(at, 100.0f, values));
          EXPECT_EQ(0, QuorvaneStreamPeek(at, 100.0f, values));
          EXPECT_TRUE(IsUnwritten(values[0]));
          EXPECT_EQ(0, std::memcmp(at, changed.data(), changed.size()));
        }
      }
    }
  }
}

// Single fields set out of their range, or the counts out of step with each
// other: every call refuses the state and touches neither it nor `values`,
// and Check refuses it too.
TEST(StreamCheck, FieldsOutOfRangeAreRefusedByEveryCall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const int64_t largest = std::numeric_limits<int64_t>::max();
  const int32_t period = 20;
  const int32_t capacity = quorvane::BufferCapacity(period);
  const int32_t longest = quorvane::kLongestStreamPeriod;
  using Bytes = std::vector<unsigned char>;
  const size_t angle = offsetof(StreamHeader, previousAngle), step = offsetof(StreamHeader, previousStep);
  const size_t cycle = offsetof(StreamHeader, cyclePeriod), taken = offsetof(StreamHeader, taken);
  const size_t held = offsetof(StreamHeader, held);
  const size_t periodAt = offsetof(StreamHeader, period), capacityAt = offsetof(StreamHeader, capacity);
  // A period and the capacity that goes with it.
  auto periodOf = [&](Bytes &s, int32_t p) {
    Write<int32_t>(s, periodAt, p);
    Write<int32_t>(s, capacityAt, quorvane::BufferCapacity(p));
  };
  struct Edit {
    const char *what;
    std::function<void(Bytes &)> apply;
  };
  const Edit edits[] = {
      {"a cycle period of 2147483647", [&](Bytes &s) { Write<int32_t>(s, cycle, 2147483647); }},
      {"a cycle period of 61", [&](Bytes &s) { Write<int32_t>(s, cycle, 61); }},
      {"a cycle period of -1", [&](Bytes &s) { Write<int32_t>(s, cycle, -1); }},
      {"a NaN previous angle", [&](Bytes &s) { Write<double>(s, angle, nan); }},
      {"an infinite previous angle", [&](Bytes &s) { Write<double>(s, angle, -infinity); }},
      {"a previous angle of 181", [&](Bytes &s) { Write<double>(s, angle, 181.0); }},
      {"a previous angle of -271", [&](Bytes &s) { Write<double>(s, angle, -271.0); }},
      {"a previous angle of 1e300", [&](Bytes &s) { Write<double>(s, angle, 1e300); }},
      {"a NaN previous step", [&](Bytes &s) { Write<double>(s, step, nan); }},
      {"an infinite previous step", [&](Bytes &s) { Write<double>(s, step, infinity); }},
      {"a negative previous step", [&](Bytes &s) { Write<double>(s, step, -1.0); }},
      {"a previous step of 451", [&](Bytes &s) { Write<double>(s, step, 451.0); }},
      {"taken near the largest count", [&](Bytes &s) { Write<int64_t>(s, taken, largest - 3); }},
      {"taken at the largest count", [&](Bytes &s) { Write<int64_t>(s, taken, largest); }},
      {"a negative taken", [&](Bytes &s) { Write<int64_t>(s, taken, -1); }},
      {"more held than the buffer holds", [&](Bytes &s) { Write<int32_t>(s, held, capacity + 1); }},
      {"a negative held", [&](Bytes &s) { Write<int32_t>(s, held, -5); }},
      {"fewer held than the next window needs", [&](Bytes &s) { Write<int32_t>(s, held, period - 2); }},
      {"more held than taken",
       [&](Bytes &s) {
         Write<int64_t>(s, taken, 30);
         Write<int32_t>(s, held, 31);
       }},
      {"a period above the longest", [&](Bytes &s) { periodOf(s, longest + 1); }},
      {"a period of 0", [&](Bytes &s) { periodOf(s, 0); }},
      {"a negative period", [&](Bytes &s) { periodOf(s, -period); }},
      {"a capacity of another period", [&](Bytes &s) { Write<int32_t>(s, capacityAt, capacity + 1); }},
      {"the tag of another layout", [&](Bytes &s) { Write<uint64_t>(s, 0, quorvane::kStreamTag + 1); }},
  };
  const std::vector<unsigned char> state = StateAfter(period, 3 * capacity + 7);
  const int32_t size = static_cast<int32_t>(state.size());
  GuardPages memory(state.size());
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.what);
    std::vector<unsigned char> changed = state;
    edit.apply(changed);
    unsigned char *at = memory.PlaceAtEnd(changed.data(), changed.size());
    EXPECT_EQ(0, QuorvaneStreamCheck(at, size));
    float values[3] = {Unwritten(), Unwritten(), Unwritten()};
    EXPECT_EQ(0, QuorvaneStreamPush(at, 100.0f, values));
    EXPECT_EQ(0, QuorvaneStreamPeek(at, 100.0f, values));
    const float prices[3] = {1.0f, 2.0f, 3.0f};
    float outputs[3] = {Unwritten(), Unwritten(), Unwritten()};
    EXPECT_EQ(0, QuorvaneStreamPushMany(at, prices, 3, outputs, outputs, outputs));
    EXPECT_TRUE(IsUnwritten(values[0]) && IsUnwritten(values[1]) && IsUnwritten(values[2]));
    EXPECT_TRUE(IsUnwritten(outputs[0]) && IsUnwritten(outputs[1]) && IsUnwritten(outputs[2]));
    EXPECT_EQ(0, std::memcmp(at, changed.data(), changed.size())) << "the state was touched";
  }
}

// Reference waves that a header cannot vouch for: values that make a window's
// angle not a number are found at the first window, which stops the batch
// before it writes that index and refuses the state from then on; values
// that keep the angle a number give values in range. Check refuses both.
TEST(StreamCheck, DamagedWavesAreRefused) {
  const int32_t period = 20;
  // Prices without a NaN or an infinity: a window that holds one has no
  // variance, and its angle is 0 whatever the waves are.
  const int32_t size = QuorvaneStreamStateSize(period);
  std::vector<unsigned char> state(static_cast<size_t>(size));
  {
    std::vector<double> memory(state.size() / sizeof(double));
    ASSERT_EQ(1, QuorvaneStreamInit(memory.data(), size, period));
    const std::vector<float> walk = testseries::RandomWalk(500, 12, 100.0, 1.0);
    QuorvaneStreamPushMany(memory.data(), walk.data(), 500, nullptr, nullptr, nullptr);
    std::memcpy(state.data(), memory.data(), state.size());
  }
  const size_t waves = static_cast<size_t>(quorvane::WavesOffset());
  GuardPages memory(state.size());
  struct Damage {
    const char *what;
    double value;  // written to every cosine value
    bool angleIsANumber;
  };
  const Damage damages[] = {{"NaN", std::numeric_limits<double>::quiet_NaN(), false},
                            {"infinite", std::numeric_limits<double>::infinity(), true},
                            {"huge", 1e300, true},
                            {"zero", 0.0, true}};
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<unsigned char> changed = state;
    for (int32_t q = 0; q < period; ++q) Write<double>(changed, waves + static_cast<size_t>(q) * 8, damage.value);
    unsigned char *at = memory.PlaceAtEnd(changed.data(), changed.size());
    EXPECT_EQ(0, QuorvaneStreamCheck(at, size));
    if (damage.angleIsANumber) {
      EXPECT_TRUE(CallsStayInRange(at));
      continue;
    }
    float values[3] = {Unwritten(), Unwritten(), Unwritten()};
    EXPECT_EQ(0, QuorvaneStreamPeek(at, 100.0f, values));
    EXPECT_EQ(0, std::memcmp(at, changed.data(), changed.size())) << "a peek changed the state";
    const std::vector<float> prices = testseries::RandomWalk(30, 3, 100.0, 1.0);
    std::vector<float> output(prices.size(), Unwritten());
    EXPECT_EQ(0, QuorvaneStreamPushMany(at, prices.data(), 30, output.data(), nullptr, nullptr));
    EXPECT_TRUE(IsUnwritten(output[0]) && IsUnwritten(output[29]));
    EXPECT_EQ(0, QuorvaneStreamPush(at, 100.0f, values));
    EXPECT_TRUE(IsUnwritten(values[0]));
  }
  // One changed bit of one wave value keeps every angle a number.
  std::vector<unsigned char> flipped = state;
  flipped[waves + 5 * 8] ^= 0x01;
  unsigned char *at = memory.PlaceAtEnd(flipped.data(), flipped.size());
  EXPECT_EQ(0, QuorvaneStreamCheck(at, size));
  EXPECT_TRUE(CallsStayInRange(at));
}

}  // namespace
