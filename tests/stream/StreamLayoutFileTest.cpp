// stream/stream-layout.json, all that the Python and JavaScript packages know
// of a stream's state, against the library: its constants and headers, and
// the bytes it writes, read at the file's places as the packages read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "StreamLayoutFile.h"
#include "quorvane_stream.h"
#include "stream/SavedStream.h"
#include "stream/StreamLayout.h"
#include "tests/support/FloatBits.h"

namespace {

namespace file = stream_layout_file;
using quorvane::StreamHeader;

template <typename T>
T At(const std::vector<double> &state, int64_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char *>(state.data()) + offset, sizeof value);
  return value;
}

TEST(StreamLayoutFile, AgreesWithTheLibrarysHeaders) {
  EXPECT_EQ(file::tag, quorvane::kStreamTag);
  EXPECT_EQ(file::longest_period, QUORVANE_STREAM_MAX_PERIOD);
  EXPECT_EQ(file::longest_period, quorvane::kLongestStreamPeriod);
  EXPECT_EQ(file::period_at, static_cast<int64_t>(offsetof(StreamHeader, period)));
  EXPECT_EQ(file::taken_at, static_cast<int64_t>(offsetof(StreamHeader, taken)));
  EXPECT_EQ(file::held_at, static_cast<int64_t>(offsetof(StreamHeader, held)));
  EXPECT_EQ(file::header_bytes, quorvane::kHeaderBytes);
  for (int32_t period : {1, 2, 20, 1000, quorvane::kLongestStreamPeriod}) {
    EXPECT_EQ(file::header_bytes + file::wave_bytes_per_sample * period, quorvane::BufferOffset(period)) << period;
  }
  EXPECT_EQ(file::seal_bytes, QUORVANE_STREAM_SEAL_BYTES);
  EXPECT_EQ(file::seal_bytes, quorvane::kSealBytes);
}

TEST(StreamLayoutFile, LongestPeriodIsTheLongestTaken) {
  const int32_t longest = static_cast<int32_t>(file::longest_period);
  EXPECT_GT(QuorvaneStreamStateSize(longest), 0);
  EXPECT_EQ(0, QuorvaneStreamStateSize(longest + 1));
}

// A state read at the file's places gives what was pushed, and its saved
// bytes end in a seal of the file's length that begins with the file's tag.
TEST(StreamLayoutFile, ReadsTheLibrarysBytes) {
  const float prices[] = {10.0f, 11.5f, std::numeric_limits<float>::quiet_NaN(), 9.25f, 12.0f, 8.5f, 13.0f};
  const int32_t count = static_cast<int32_t>(std::size(prices));
  for (int32_t period : {2, 5, 40}) {
    SCOPED_TRACE(period);
    const int32_t size = QuorvaneStreamStateSize(period);
    std::vector<double> state(static_cast<size_t>(size) / sizeof(double));
    ASSERT_EQ(1, QuorvaneStreamInit(state.data(), size, period));
    QuorvaneStreamPushMany(state.data(), prices, count, nullptr, nullptr, nullptr);

    EXPECT_EQ(file::tag, At<uint64_t>(state, 0));
    EXPECT_EQ(period, At<int32_t>(state, file::period_at));
    EXPECT_EQ(count, At<int64_t>(state, file::taken_at));
    const int32_t held = At<int32_t>(state, file::held_at);
    ASSERT_GE(held, std::min(count, period - 1));
    ASSERT_LE(held, count);
    // The buffer holds the newest `held` prices, the newest last.
    const int64_t buffer = file::header_bytes + file::wave_bytes_per_sample * period;
    for (int32_t k = 0; k < held; ++k) {
      EXPECT_EQ(exact::Bits(prices[count - held + k]), exact::Bits(At<float>(state, buffer + 4 * k))) << k;
    }

    std::vector<unsigned char> saved(static_cast<size_t>(size + file::seal_bytes));
    ASSERT_EQ(static_cast<int32_t>(saved.size()),
              QuorvaneStreamSave(state.data(), saved.data(), static_cast<int32_t>(saved.size())));
    EXPECT_EQ(0, std::memcmp(saved.data(), state.data(), static_cast<size_t>(size)));
    EXPECT_EQ(0, std::memcmp(saved.data() + size, file::seal_tag, sizeof file::seal_tag - 1));
  }
}

}  // namespace
