// Input series for the tests, made the same way on every platform.
#ifndef QUORVANE_TESTS_TEST_SERIES_H
#define QUORVANE_TESTS_TEST_SERIES_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testseries {

// Sample t is sin(2*pi*t / cycleLength), rounded to float.
inline std::vector<float> Sine(int32_t count, double cycleLength) {
  std::vector<float> series(static_cast<size_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    series[static_cast<size_t>(t)] =
        static_cast<float>(std::sin(6.283185307179586 * t / cycleLength));
  }
  return series;
}

// start + slope * t, rounded to float; with whole numbers every sample is exact.
inline std::vector<float> Line(int32_t count, double start, double slope) {
  std::vector<float> series(static_cast<size_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    series[static_cast<size_t>(t)] = static_cast<float>(start + slope * t);
  }
  return series;
}

inline std::vector<float> Constant(int32_t count, float value) {
  return std::vector<float>(static_cast<size_t>(count), value);
}

// A random walk from `start` with uniform steps in [-scale, scale). Built on
// mt19937_64, whose output the C++ standard fixes, and not on the standard
// distributions, whose output it does not: the same seed gives the same
// series with every compiler and library.
inline std::vector<float> RandomWalk(int32_t count, uint64_t seed, double start, double scale) {
  std::mt19937_64 engine(seed);
  std::vector<float> series(static_cast<size_t>(count));
  double price = start;
  for (int32_t t = 0; t < count; ++t) {
    const double unit = static_cast<double>(engine() >> 11) * 0x1p-53;
    price += scale * (2.0 * unit - 1.0);
    series[static_cast<size_t>(t)] = static_cast<float>(price);
  }
  return series;
}

}  // namespace testseries

#endif
