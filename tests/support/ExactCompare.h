// Bit-for-bit comparison of float and double series. A mismatch prints both
// values in hexadecimal floating point and with 17 digits, so that a
// difference in the last bit is visible.
#ifndef QUORVANE_TESTS_EXACT_COMPARE_H
#define QUORVANE_TESTS_EXACT_COMPARE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FloatBits.h"  // beside this header

namespace exact {

inline std::string Describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.17g)", value, value);
  return text;
}

// Compares n values of two arrays by their bit patterns and reports the first
// few that differ, with their indices.
template <typename T>
::testing::AssertionResult SameBits(const T *expected, const T *actual, size_t n) {
  size_t mismatches = 0;
  std::string report;
  for (size_t i = 0; i < n; ++i) {
    if (Bits(expected[i]) == Bits(actual[i])) continue;
    if (++mismatches <= 5) {
      report += "\n  [" + std::to_string(i) + "] expected " + Describe(expected[i]) + ", got " + Describe(actual[i]);
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " of " << n << " values differ:" << report;
}

template <typename T>
::testing::AssertionResult SameBits(const std::vector<T> &expected, const std::vector<T> &actual) {
  if (expected.size() != actual.size()) {
    return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " and " << actual.size();
  }
  return SameBits(expected.data(), actual.data(), expected.size());
}

template <typename T>
::testing::AssertionResult SameBits(T expected, T actual) {
  return SameBits(&expected, &actual, 1);
}

}  // namespace exact

#endif
