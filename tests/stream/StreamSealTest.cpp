// Saved stream states: QuorvaneStreamSave writes a state and its seal, and
// QuorvaneStreamLoad takes back exactly the bytes saved, refusing every
// change to any bit of them, those that QuorvaneStreamCheck alone cannot see
// among them. The seal's checksum is the same on every target.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane_stream.h"
#include "stream/Crc32c.h"
#include "stream/StreamLayout.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/GuardPages.h"
#include "tests/support/TestSeries.h"

namespace {

using quorvane::StreamHeader;

// A state in memory aligned for a double.
struct State {
  explicit State(int32_t period) : size(QuorvaneStreamStateSize(period)), memory(static_cast<size_t>(size) / 8) {}
  void *data() { return memory.data(); }
  unsigned char *bytes() { return reinterpret_cast<unsigned char *>(memory.data()); }
  int32_t size;
  std::vector<double> memory;
};

// A stream of `period` after `count` prices of a random walk.
State StreamAfter(int32_t period, int32_t count, uint64_t seed = 3) {
  State state(period);
  EXPECT_EQ(1, QuorvaneStreamInit(state.data(), state.size, period));
  const std::vector<float> prices = testseries::RandomWalk(count, seed, 100.0, 1.0);
  if (count > 0) {
    QuorvaneStreamPushMany(state.data(), prices.data(), count, nullptr, nullptr, nullptr);
  }
  return state;
}

std::vector<unsigned char> Saved(State &state) {
  std::vector<unsigned char> saved(static_cast<size_t>(state.size) + QUORVANE_STREAM_SEAL_BYTES);
  EXPECT_EQ(static_cast<int32_t>(saved.size()),
            QuorvaneStreamSave(state.data(), saved.data(), static_cast<int32_t>(saved.size())));
  return saved;
}

template <typename T>
void Put(unsigned char *bytes, size_t offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}

template <typename T>
T Get(const unsigned char *bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

TEST(StreamSeal, TheChecksumIsCrc32c) {
  // The check values of CRC-32C (RFC 3720, B.4, and the usual "123456789").
  struct Case {
    std::vector<unsigned char> bytes;
    uint32_t crc;
  };
  std::vector<unsigned char> ascending(32), descending(32);
  for (unsigned char i = 0; i < 32; ++i) {
    ascending[i] = i;
    descending[i] = static_cast<unsigned char>(31 - i);
  }
  const std::string digits = "123456789";
  const Case cases[] = {
      {std::vector<unsigned char>(32, 0x00), 0x8A9136AAu},
      {std::vector<unsigned char>(32, 0xFF), 0x62A8AB43u},
      {ascending, 0x46DD794Eu},
      {descending, 0x113FDB5Cu},
      {std::vector<unsigned char>(digits.begin(), digits.end()), 0xE3069283u},
      {{}, 0u},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.crc, quorvane::Crc32c(c.bytes.data(), c.bytes.size())) << c.bytes.size() << " bytes";
    // Carried on across a split, as the seal carries it from the state to its own bytes.
    const size_t half = c.bytes.size() / 2;
    EXPECT_EQ(c.crc,
              quorvane::Crc32c(c.bytes.data() + half, c.bytes.size() - half, quorvane::Crc32c(c.bytes.data(), half)));
  }
}

// The definition, a bit at a time: the slow, plainly right reference.
uint32_t BitwiseCrc32c(const unsigned char *bytes, size_t length) {
  uint32_t remainder = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    remainder ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) remainder = (remainder >> 1) ^ ((remainder & 1u) ? 0x82F63B78u : 0u);
  }
  return ~remainder;
}

TEST(StreamSeal, TheChecksumIsTheBitwiseOneAtEveryLengthAndAlignment) {
  std::vector<unsigned char> bytes(300);
  uint32_t seed = 12345;
  for (unsigned char &b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; start + length <= bytes.size(); length += 1 + length / 16) {
      ASSERT_EQ(BitwiseCrc32c(bytes.data() + start, length), quorvane::Crc32c(bytes.data() + start, length))
          << "from " << start << ", " << length << " bytes";
    }
  }
}

// The seal of a state that every target computes with the same bits is the
// same 16 bytes everywhere: these were written by the dev build on x86-64;
// the Win32, Win64, AArch64 and WebAssembly runs of this test must agree.
TEST(StreamSeal, TheSealIsTheSameOnEveryTarget) {
  struct Case {
    int32_t period, count;
    uint32_t length, crc;
  };
  const Case cases[] = {
      {1, 0, 1160, 0x0BECCEABu},
      {20, 0, 1544, 0xABE68080u},
      {20, 300, 1544, 0x7A9B2B0Fu},
      {50, 1000, 2144, 0x1A5EB4D1u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("period " + std::to_string(c.period) + ", " + std::to_string(c.count) + " prices");
    State state = StreamAfter(c.period, c.count);
    const std::vector<unsigned char> saved = Saved(state);
    const unsigned char *seal = saved.data() + state.size;
    EXPECT_EQ(0, std::memcmp(seal, "QVSEALED", 8));
    const uint32_t length = seal[8] | seal[9] << 8 | seal[10] << 16 | static_cast<uint32_t>(seal[11]) << 24;
    const uint32_t crc = seal[12] | seal[13] << 8 | seal[14] << 16 | static_cast<uint32_t>(seal[15]) << 24;
    EXPECT_EQ(c.length, length);
    EXPECT_EQ(static_cast<uint32_t>(state.size), length);
    EXPECT_EQ(c.crc, crc) << std::hex << "0x" << crc;
    EXPECT_EQ(0, std::memcmp(saved.data(), state.bytes(), static_cast<size_t>(state.size)))
        << "the saved form begins with the state's own bytes";
  }
}

TEST(StreamSeal, ALoadedStateGoesOnWithTheSameBits) {
  for (const int32_t period : {1, 2, 20, 257}) {
    for (const int32_t count : {0, period, period + 1, 3 * period + 600}) {
      SCOPED_TRACE("period " + std::to_string(period) + ", " + std::to_string(count) + " prices");
      State original = StreamAfter(period, count);
      std::vector<unsigned char> saved = Saved(original);
      // From bytes at an odd address, as a file's bytes may lie, into a
      // state that ends at a page that may not be touched.
      std::vector<unsigned char> shifted(saved.size() + 1);
      std::memcpy(shifted.data() + 1, saved.data(), saved.size());
      GuardPages pages(static_cast<size_t>(original.size));
      void *loaded = pages.EndingAtGuard(static_cast<size_t>(original.size));
      ASSERT_EQ(1, QuorvaneStreamLoad(shifted.data() + 1, static_cast<int32_t>(saved.size()), loaded, original.size));
      EXPECT_EQ(0, std::memcmp(loaded, original.data(), static_cast<size_t>(original.size)));
      const std::vector<float> next = testseries::RandomWalk(3 * period + 10, 17, 100.0, 1.0);
      for (float price : next) {
        float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        ASSERT_EQ(QuorvaneStreamPush(original.data(), price, a), QuorvaneStreamPush(loaded, price, b));
        ASSERT_TRUE(exact::SameBits(a, b, 3));
      }
    }
  }
}

// Every single bit changed anywhere in the saved bytes, the seal's own
// included, is refused, and leaves the destination as it was. Among them are
// the changes that Check takes: a bit of the previous angle, the count of
// prices taken, a price in the buffer.
TEST(StreamSeal, EveryChangedBitIsRefused) {
  const int32_t period = 6;
  State state = StreamAfter(period, 40);
  const std::vector<unsigned char> saved = Saved(state);
  State target(period);
  int checkTakes = 0;
  for (size_t byte = 0; byte < saved.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<unsigned char> changed = saved;
      changed[byte] = static_cast<unsigned char>(changed[byte] ^ (1u << bit));
      std::memset(target.data(), 0x5A, static_cast<size_t>(target.size));
      ASSERT_EQ(0, QuorvaneStreamLoad(changed.data(), static_cast<int32_t>(changed.size()), target.data(), target.size))
          << "byte " << byte << ", bit " << bit;
      for (int32_t i = 0; i < target.size; ++i) ASSERT_EQ(0x5A, target.bytes()[i]) << "written at " << i;
      if (byte < static_cast<size_t>(state.size)) {
        std::memcpy(target.data(), changed.data(), static_cast<size_t>(state.size));
        checkTakes += QuorvaneStreamCheck(target.data(), target.size);
      }
    }
  }
  EXPECT_GT(checkTakes, 0) << "no change that Check takes: the seal was not needed";
}

TEST(StreamSeal, ChangesThatCheckTakesAreRefused) {
  const int32_t period = 20;
  State state = StreamAfter(period, 300);
  const std::vector<unsigned char> saved = Saved(state);
  struct Change {
    const char *what;
    void (*apply)(unsigned char *bytes, int32_t period);
  };
  const Change changes[] = {
      {"a bit of the previous angle",
       [](unsigned char *bytes, int32_t) {
         Put(bytes, offsetof(StreamHeader, previousAngle),
             Get<double>(bytes, offsetof(StreamHeader, previousAngle)) / 16.0);
       }},
      {"the count of prices taken, by a whole buffer's drop",
       [](unsigned char *bytes, int32_t p) {
         Put<int64_t>(bytes, offsetof(StreamHeader, taken),
                      Get<int64_t>(bytes, offsetof(StreamHeader, taken)) + quorvane::BufferCapacity(p) - (p - 1));
       }},
      {"a price in the buffer",
       [](unsigned char *bytes, int32_t p) {
         const size_t at = static_cast<size_t>(quorvane::BufferOffset(p));
         Put(bytes, at, Get<float>(bytes, at) + 1.0f);
       }},
  };
  for (const Change &change : changes) {
    SCOPED_TRACE(change.what);
    std::vector<unsigned char> changed = saved;
    change.apply(changed.data(), period);
    State target(period);
    std::memcpy(target.data(), changed.data(), static_cast<size_t>(target.size));
    EXPECT_EQ(1, QuorvaneStreamCheck(target.data(), target.size)) << "Check alone takes this change";
    EXPECT_EQ(0, QuorvaneStreamLoad(changed.data(), static_cast<int32_t>(changed.size()), target.data(), target.size));
  }
}

TEST(StreamSeal, SizesAndArgumentsThatDoNotFitAreRefused) {
  const int32_t period = 20;
  State state = StreamAfter(period, 100);
  const std::vector<unsigned char> saved = Saved(state);
  const int32_t savedSize = static_cast<int32_t>(saved.size());
  State target(period);

  // Save: a buffer one byte short, a null one, a refused header: nothing written.
  std::vector<unsigned char> buffer(saved.size(), 0xA5);
  EXPECT_EQ(0, QuorvaneStreamSave(state.data(), buffer.data(), savedSize - 1));
  EXPECT_EQ(0, QuorvaneStreamSave(state.data(), nullptr, savedSize));
  EXPECT_EQ(0, QuorvaneStreamSave(nullptr, buffer.data(), savedSize));
  EXPECT_EQ(0, QuorvaneStreamSave(state.bytes() + 4, buffer.data(), savedSize));
  State refused = StreamAfter(period, 100);
  Put<int32_t>(refused.bytes(), offsetof(StreamHeader, held), refused.size);
  EXPECT_EQ(0, QuorvaneStreamSave(refused.data(), buffer.data(), savedSize));
  for (unsigned char b : buffer) ASSERT_EQ(0xA5, b);

  // Load: the saved bytes cut short or with a byte after them, a state too
  // small or not aligned, the state's bytes without their seal.
  std::vector<unsigned char> longer = saved;
  longer.push_back(0);
  EXPECT_EQ(0, QuorvaneStreamLoad(saved.data(), savedSize - 1, target.data(), target.size));
  EXPECT_EQ(0, QuorvaneStreamLoad(longer.data(), savedSize + 1, target.data(), target.size));
  EXPECT_EQ(0, QuorvaneStreamLoad(saved.data(), savedSize, target.data(), target.size - 8));
  EXPECT_EQ(0, QuorvaneStreamLoad(saved.data(), savedSize, target.bytes() + 4, target.size - 8));
  EXPECT_EQ(0, QuorvaneStreamLoad(nullptr, savedSize, target.data(), target.size));
  EXPECT_EQ(0, QuorvaneStreamLoad(saved.data(), QUORVANE_STREAM_SEAL_BYTES, target.data(), target.size));
  EXPECT_EQ(0, QuorvaneStreamLoad(state.data(), state.size, target.data(), target.size));
  EXPECT_EQ(1, QuorvaneStreamCheck(state.data(), state.size)) << "an unsealed state still passes Check";
  // More room than the state needs is allowed, and the bytes may be loaded in place.
  State roomy(period + 1);
  EXPECT_EQ(1, QuorvaneStreamLoad(saved.data(), savedSize, roomy.data(), roomy.size));
  std::vector<double> inPlace((saved.size() + 7) / 8);
  std::memcpy(inPlace.data(), saved.data(), saved.size());
  EXPECT_EQ(1, QuorvaneStreamLoad(inPlace.data(), savedSize, inPlace.data(), savedSize));
}

// Bytes sealed as they were, but not a state: the seal agrees and the full
// check refuses; the copy is then refused by every call.
TEST(StreamSeal, ASealedStateThatFailsTheCheckIsLeftRefused) {
  const int32_t period = 20;
  State state = StreamAfter(period, 100);
  Put(state.bytes(), static_cast<size_t>(quorvane::WavesOffset()), 0.5);  // the first cosine
  const std::vector<unsigned char> saved = Saved(state);
  State target(period);
  EXPECT_EQ(0, QuorvaneStreamLoad(saved.data(), static_cast<int32_t>(saved.size()), target.data(), target.size));
  float values[3];
  EXPECT_EQ(0, QuorvaneStreamPush(target.data(), 100.0f, values));
  EXPECT_EQ(100, Get<int64_t>(target.bytes(), offsetof(StreamHeader, taken))) << "a refused state takes nothing";
}

}  // namespace
