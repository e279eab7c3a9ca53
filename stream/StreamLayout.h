// How a stream's state lies in the memory the host provides: a header, the
// two reference waves, and the buffer of the newest prices. A state holds no
// pointers and its layout is the same on every target (no field's place
// depends on the ABI's alignment of a double), so that its bytes can be saved
// and loaded again; the tag names the layout, and changes with it.
#ifndef QUORVANE_STREAM_STREAM_LAYOUT_H
#define QUORVANE_STREAM_STREAM_LAYOUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// The longest window a stream takes (QUORVANE_STREAM_MAX_PERIOD).
inline constexpr int32_t kLongestStreamPeriod = 1000000;

// "QVSTREA" and a layout number in the low byte, changed whenever the layout
// below changes.
inline constexpr uint64_t kStreamTag = 0x5156535452454101ull;

// A stream that took a price every nanosecond would reach this after more
// than a century: far below the point where a count of prices overflows, so
// that no sum of a count and a batch of prices can.
inline constexpr int64_t kMostPricesTaken = int64_t{1} << 62;

// Every angle of the chain lies in (-270, 180] (a few billionths above 180,
// from the degree divisor), so a step forward is at most 450 and a bit; the
// bounds keep some room beyond those few billionths.
inline constexpr double kLowestAngle = -270.0;
inline constexpr double kHighestAngle = 180.000001;
inline constexpr double kLargestStep = kHighestAngle - kLowestAngle;

// The start of a state. The reference waves (period doubles each) follow at
// kHeaderBytes, then the buffer of prices (capacity floats), then up to 4
// bytes that round the state to a whole number of doubles.
struct StreamHeader {
  uint64_t tag;
  int32_t period;
  int32_t capacity;  // prices the buffer holds
  int64_t taken;     // prices taken so far: the newest has index taken - 1
  int32_t held;      // prices in the buffer, the newest last
  int32_t reserved;  // 0
  // What the sample loop carries from one computed index to the next: the
  // previous angle, and the cycle period's last step and value (all 0 until
  // the first index is computed).
  double previousAngle;
  double previousStep;
  int32_t cyclePeriod;
  int32_t padding;  // not read: states saved by earlier builds may hold anything here
  WaveSums waveSums;
};
static_assert(std::is_trivially_copyable<StreamHeader>::value, "a state is copied with memcpy");
static_assert(sizeof(WaveSums) == 4 * sizeof(double), "the wave sums are four doubles");
// Hosts that save states read the period at byte 8, and the Python package
// reads the counts; these places do not move within a layout.
static_assert(offsetof(StreamHeader, period) == 8 && offsetof(StreamHeader, capacity) == 12 &&
                  offsetof(StreamHeader, taken) == 16 && offsetof(StreamHeader, held) == 24 &&
                  offsetof(StreamHeader, previousAngle) == 32 && offsetof(StreamHeader, previousStep) == 40 &&
                  offsetof(StreamHeader, cyclePeriod) == 48 && offsetof(StreamHeader, waveSums) == 56 &&
                  sizeof(StreamHeader) == 88,
              "the layout of the header");

inline constexpr int64_t kStateAlignment = 8;
inline constexpr int64_t kHeaderBytes = sizeof(StreamHeader);

inline bool TakesStreamPeriod(int32_t period) { return period >= 1 && period <= kLongestStreamPeriod; }

// The buffer keeps the period - 1 prices that the next window needs besides
// the new one, and room for new prices after them: at least a block of
// windows, so that a batch is summed in whole blocks, and at least a window,
// so that moving the kept prices to the front costs less than a price each.
inline int32_t BufferCapacity(int32_t period) { return (period - 1) + std::max(period, kWindowBlock); }

inline int64_t WavesOffset() { return kHeaderBytes; }
inline int64_t BufferOffset(int32_t period) {
  return kHeaderBytes + 2 * static_cast<int64_t>(period) * static_cast<int64_t>(sizeof(double));
}
inline int64_t StateBytes(int32_t period) {
  const int64_t end =
      BufferOffset(period) + static_cast<int64_t>(BufferCapacity(period)) * static_cast<int64_t>(sizeof(float));
  return (end + kStateAlignment - 1) / kStateAlignment * kStateAlignment;
}
static_assert(2 * kLongestStreamPeriod * sizeof(double) + 2 * kLongestStreamPeriod * sizeof(float) <
                  INT32_MAX - kHeaderBytes - kStateAlignment,
              "the size of every state fits in an int32_t");

}  // namespace quorvane

#endif
