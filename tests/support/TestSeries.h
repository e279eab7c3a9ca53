// Input series for the tests, made the same way on every platform.
#ifndef QUORVANE_TESTS_TEST_SERIES_H
#define QUORVANE_TESTS_TEST_SERIES_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace testseries {

// Sample t is sin(2*pi*t / cycleLength), rounded to float.
inline std::vector<float> Sine(int32_t count, double cycleLength) {
  std::vector<float> series(static_cast<size_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    series[static_cast<size_t>(t)] = static_cast<float>(std::sin(6.283185307179586 * t / cycleLength));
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

inline constexpr int kKinds = 7;

// A series of one of kKinds kinds, chosen by `kind`, drawn from `random`:
// walks at three scales, a sine, a line, a constant, and a walk with NaN,
// infinities, subnormals, a run of NaN and a run of one value in it.
inline std::vector<float> OfKind(int kind, int32_t count, std::mt19937_64 &random) {
  const uint64_t seed = random();
  switch (kind) {
    case 0: return RandomWalk(count, seed, 100.0, 1.0);
    case 1: return RandomWalk(count, seed, 1.5, 0.0001);
    case 2: return RandomWalk(count, seed, 40000.0, 300.0);
    case 3: return Sine(count, 5.0 + static_cast<double>(seed % 600) / 10.0);
    case 4: return Line(count, 50.0, (seed % 2) ? 0.25 : -0.75);
    case 5: return Constant(count, static_cast<float>(seed % 7) * 0.5f);
    default: {
      // NaN, infinities and subnormals here and there, a run of NaN and a
      // run of one value.
      std::vector<float> series = RandomWalk(count, seed, 10.0, 0.5);
      const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::denorm_min(),
                                1e-40f,
                                -3e-39f};
      for (size_t i = 0; i < series.size(); ++i) {
        if (random() % 29 == 0) series[i] = specials[random() % 6];
      }
      for (size_t i = series.size() / 4; i < series.size() / 3; ++i) {
        series[i] = std::numeric_limits<float>::quiet_NaN();
      }
      for (size_t i = series.size() / 2; i < 2 * series.size() / 3; ++i) series[i] = 7.0f;
      return series;
    }
  }
}

}  // namespace testseries

#endif
