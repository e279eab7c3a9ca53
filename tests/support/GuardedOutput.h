// An output buffer with guard bands. Every float is set to a sentinel NaN
// before the call: the library writes only finite values, so any sentinel
// that survives was not written, and any that changed was. Guards before
// index 0 and after `count` catch writes out of range.
#ifndef QUORVANE_TESTS_GUARDED_OUTPUT_H
#define QUORVANE_TESTS_GUARDED_OUTPUT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/UnwrittenFloat.h"

class GuardedOutput {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr uint32_t kSentinelBits = unwritten::kBits;

  explicit GuardedOutput(int32_t count)
      : count_(count > 0 ? static_cast<size_t>(count) : 0), buffer_(count_ + 2 * kGuard) {
    float sentinel;
    std::memcpy(&sentinel, &kSentinelBits, sizeof sentinel);
    for (float &value : buffer_) value = sentinel;
  }

  float *data() { return buffer_.data() + kGuard; }
  float operator[](size_t i) const { return buffer_[kGuard + i]; }
  std::vector<float> Values() const {
    return std::vector<float>(buffer_.begin() + kGuard, buffer_.begin() + kGuard + count_);
  }

  // Index i of the output, from -kGuard to count + kGuard, still holds the sentinel.
  bool Untouched(int64_t i) const {
    uint32_t bits;
    std::memcpy(&bits, &buffer_[static_cast<size_t>(i + kGuard)], sizeof bits);
    return bits == kSentinelBits;
  }

  // Exactly the indices [first, end) were written: nothing in the guards,
  // nothing in the warm-up, every computed index once.
  ::testing::AssertionResult WrittenExactly(int64_t first, int64_t end) const {
    std::string report;
    const int64_t last = static_cast<int64_t>(count_ + kGuard);
    for (int64_t i = -static_cast<int64_t>(kGuard); i < last; ++i) {
      const bool shouldBeWritten = i >= first && i < end;
      if (Untouched(i) == shouldBeWritten) {
        report += (shouldBeWritten ? " not written at " : " out of range writing at ") + std::to_string(i) + ";";
        if (report.size() > 300) break;
      }
    }
    if (report.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << report;
  }

  ::testing::AssertionResult Unwritten() const { return WrittenExactly(0, 0); }

 private:
  size_t count_;
  std::vector<float> buffer_;
};

#endif
