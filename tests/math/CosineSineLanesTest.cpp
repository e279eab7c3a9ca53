// The cosine's and sine's array functions (every instruction set this
// processor runs, and the eight-lane body on this target's own vector unit)
// against the scalar Cosine and Sine, bit for bit, NaNs included: on every
// reference phase of the windows up to 3000 positions, next to every table
// point and reduction boundary of both paths, on random arguments, on the
// values at and outside the ends of the domain, and at every length and
// start of a short run, where the tails and the lanes that go to the
// accurate path meet. Each function also runs in place, over its cosines and
// over its sines, next to the table points and at the ends of the domain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MathLanes.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/MathInternals.h"
#include "phasor/ReferenceWave.h"
#include "tests/support/FloatBits.h"

namespace mathlanes {
// gtest names the instruction set in its messages.
inline void PrintTo(const CosineSineFunctionUnderTest &f, std::ostream *os) { *os << f.name; }
}  // namespace mathlanes

namespace {

namespace qm = quorvane::math;
using exact::Bits;
using mathlanes::CosineSineFunctionUnderTest;

double Next(double x, int steps) {
  for (int i = 0; i < steps; ++i) x = std::nextafter(x, std::numeric_limits<double>::infinity());
  for (int i = 0; i > steps; --i) x = std::nextafter(x, -std::numeric_limits<double>::infinity());
  return x;
}

void WithNeighbours(std::vector<double> &x, double around, int ulps) {
  for (int s = -ulps; s <= ulps; ++s) x.push_back(Next(around, s));
}

// Arguments whose cosine or sine the fast path's rounding test leaves to the
// accurate path, from a random search of [0, 7].
std::vector<double> UnsettledArguments(size_t wanted) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 7.0);
  std::vector<double> found;
  while (found.size() < wanted) {
    const double x = unit(random);
    double result, hi, lo, scale;
    if (x >= 0x1p-27 &&
        (!qm::CosineSineFast(x, true, result, hi, lo, scale) || !qm::CosineSineFast(x, false, result, hi, lo, scale))) {
      found.push_back(x);
    }
  }
  return found;
}

const std::vector<double> &SpecialValues() {
  static const std::vector<double> values = [] {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x = {0.0,
                             -0.0,
                             4.9406564584124654e-324,
                             2.2250738585072014e-308,
                             1e-300,
                             1e-20,
                             7.0,
                             Next(7.0, 1),
                             Next(7.0, -1),
                             8.0,
                             1e300,
                             inf,
                             -inf,
                             nan,
                             -nan,
                             -4.9406564584124654e-324,
                             -1e-20,
                             -1.0,
                             -7.0};
    WithNeighbours(x, 0x1p-27, 3);  // the fast path's lower end
    WithNeighbours(x, 0x1p-26, 3);
    return x;
  }();
  return values;
}

// Arguments with the bits of their scalar Cosine and Sine.
struct Arguments {
  explicit Arguments(std::vector<double> arguments) : x(std::move(arguments)) {
    for (double v : x) {
      cosine.push_back(Bits(qm::Cosine(v)));
      sine.push_back(Bits(qm::Sine(v)));
    }
  }
  std::vector<double> x;
  std::vector<uint64_t> cosine, sine;
};

class CosineSineLanes : public testing::TestWithParam<CosineSineFunctionUnderTest> {
 protected:
  void SetUp() override {
    if (!GetParam().usable) {
      std::printf("%s skipped: this processor or its operating system does not run it\n", GetParam().name);
      GTEST_SKIP() << GetParam().name << ": this processor or its operating system does not run it";
    }
  }

  // One call over all of x, and unless `once`, one in place over the
  // cosines and one over the sines, each against Cosine and Sine one
  // argument at a time. (The many arguments take one call: under emulation
  // each costs seconds.)
  enum Calls { kInPlaceToo, kOnce };
  static void ExpectScalarBits(const std::vector<double> &x, Calls calls) { ExpectScalarBits(Arguments(x), calls); }

  static void ExpectScalarBits(const Arguments &arguments, Calls calls) {
    const std::vector<double> &x = arguments.x;
    const qm::CosinesAndSinesFunction f = GetParam().function;
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<double> cosine(x.size()), sine(x.size());
    f(x.data(), cosine.data(), sine.data(), n);
    std::vector<double> overCosine = cosine, sine2 = sine, cosine2 = cosine, overSine = sine;
    if (calls == kInPlaceToo) {
      overCosine = x;
      overSine = x;
      f(overCosine.data(), overCosine.data(), sine2.data(), n);
      f(overSine.data(), cosine2.data(), overSine.data(), n);
    }
    int64_t mismatches = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const uint64_t c = arguments.cosine[i], s = arguments.sine[i];
      const bool same = Bits(cosine[i]) == c && Bits(sine[i]) == s && Bits(overCosine[i]) == c && Bits(sine2[i]) == s &&
                        Bits(cosine2[i]) == c && Bits(overSine[i]) == s;
      if (!same && ++mismatches <= 10) {
        ADD_FAILURE() << GetParam().name << "(" << std::hexfloat << x[i] << "): cosine " << cosine[i] << " / "
                      << overCosine[i] << " / " << cosine2[i] << ", sine " << sine[i] << " / " << sine2[i] << " / "
                      << overSine[i] << "; Cosine " << exact::DoubleFromBits(c) << ", Sine "
                      << exact::DoubleFromBits(s);
      }
    }
    EXPECT_EQ(mismatches, 0) << "of " << x.size() << " arguments";
  }
};

// Worked out once for all the instruction sets.
TEST_P(CosineSineLanes, GiveTheScalarBitsOnEveryReferencePhase) {
  static const Arguments phases = [] {
    std::vector<double> x;
    for (int32_t n = 1; n <= 3000; ++n) {
      for (int32_t q = 1; q <= n; ++q) x.push_back(quorvane::ReferencePhase(q, static_cast<double>(n)));
    }
    return Arguments(std::move(x));
  }();
  ExpectScalarBits(phases, kOnce);
}

// The points k pi/256 where the fast path's table row changes at the
// half-way points, k pi/64 and the half-way points of the accurate path's,
// and the zeros and extremes of both functions, with their neighbours.
TEST_P(CosineSineLanes, GiveTheScalarBitsNextToTablePointsAndBoundaries) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<double> x;
  for (double n : {256.0, 64.0}) {
    for (int k = 0; k <= 572; ++k) {
      for (double offset : {0.0, 0.5}) {
        const double point = (k + offset) * (kPi / n);
        if (point <= 7.0) WithNeighbours(x, point, 8);
      }
    }
  }
  for (double zero : {1.5707963267948966, 3.141592653589793, 4.71238898038469, 6.283185307179586, 6.283185307}) {
    WithNeighbours(x, zero, 64);
  }
  ExpectScalarBits(x, kInPlaceToo);
}

// Uniform in [0, 7], random bit patterns below 7 (every exponent of the
// domain), and logarithmically spread small arguments; some of them reach
// the accurate path, which the lanes must then take lane by lane.
TEST_P(CosineSineLanes, GiveTheScalarBitsOnRandomArguments) {
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x;
  for (int i = 0; i < 300000; ++i) {
    x.push_back(7.0 * unit(random));
    double bits;
    do {
      bits = exact::DoubleFromBits(random() & ~(UINT64_C(1) << 63));
    } while (!(bits <= 7.0));
    x.push_back(bits);
    x.push_back(std::exp2(-40.0 + (40.0 + std::log2(7.0)) * unit(random)));
  }
  int64_t unsettled = 0;
  for (double v : x) {
    double result, hi, lo, scale;
    if (v >= 0x1p-27 &&
        (!qm::CosineSineFast(v, true, result, hi, lo, scale) || !qm::CosineSineFast(v, false, result, hi, lo, scale))) {
      ++unsettled;
    }
  }
  EXPECT_GT(unsettled, 100) << "too few arguments reach the accurate path to test the lanes' way there";
  ExpectScalarBits(x, kOnce);
}

// Zeros, subnormals, the fast path's lower end, 7 and what lies beyond it on
// either side: the scalar bits (1 and x below 2^-27, the same NaN outside).
TEST_P(CosineSineLanes, GiveTheScalarBitsAtAndOutsideTheEndsOfTheDomain) {
  ExpectScalarBits(SpecialValues(), kInPlaceToo);
  for (double v : SpecialValues()) {
    const bool inside = v >= 0.0 && v <= 7.0;
    double cosine, sine;
    GetParam().function(&v, &cosine, &sine, 1);
    EXPECT_EQ(std::isnan(cosine), !inside) << std::hexfloat << v;
    EXPECT_EQ(std::isnan(sine), !inside) << std::hexfloat << v;
  }
}

// Every length 0..33 from every start 0..3 of a buffer, over a series that
// mixes ordinary arguments with unsettled and special ones, so that each
// meets every lane of the blocks, the single vectors and the scalar tail;
// guard values around each run stay as they were. From start 0 each run is
// also done in place over the sines, where the unsettled lanes must find
// their arguments after the vector's sines have overwritten them.
TEST_P(CosineSineLanes, GiveTheScalarBitsAtEveryLengthAndStart) {
  const qm::CosinesAndSinesFunction f = GetParam().function;
  const std::vector<double> unsettled = UnsettledArguments(24);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0.0, 7.0);
  std::vector<double> series;
  for (size_t i = 0; series.size() < 400; ++i) {
    series.push_back(unit(random));
    if (i % 3 == 0) series.push_back(unsettled[(i / 3) % unsettled.size()]);
    if (i % 5 == 0) series.push_back(SpecialValues()[(i / 5) % SpecialValues().size()]);
  }
  constexpr double kGuard = -1234.5;
  constexpr int kMaxRun = 33, kMaxStart = 3, kPad = 8;
  int64_t mismatches = 0;
  for (int32_t n = 0; n <= kMaxRun; ++n) {
    for (int start = 0; start <= kMaxStart; ++start) {
      for (size_t first = 0; first + static_cast<size_t>(n) <= series.size(); first += 13) {
        std::vector<double> in(kMaxRun + kMaxStart + 2 * kPad, kGuard), cosine(in.size(), kGuard),
            sine(in.size(), kGuard);
        const size_t at = static_cast<size_t>(kPad + start);
        for (int32_t i = 0; i < n; ++i) in[at + static_cast<size_t>(i)] = series[first + static_cast<size_t>(i)];
        const std::vector<double> arguments = in;
        f(in.data() + at, cosine.data() + at, sine.data() + at, n);
        std::vector<double> overSine = arguments, cosine2(in.size(), kGuard);
        if (start == 0) {
          f(overSine.data() + at, cosine2.data() + at, overSine.data() + at, n);
        } else {
          overSine = sine;
          cosine2 = cosine;
        }
        for (size_t i = 0; i < in.size(); ++i) {
          const bool inside = i >= at && i < at + static_cast<size_t>(n);
          const uint64_t c = inside ? Bits(qm::Cosine(arguments[i])) : Bits(kGuard);
          const uint64_t s = inside ? Bits(qm::Sine(arguments[i])) : Bits(kGuard);
          const bool same = Bits(cosine[i]) == c && Bits(sine[i]) == s && Bits(in[i]) == Bits(arguments[i]) &&
                            Bits(cosine2[i]) == c && Bits(overSine[i]) == s;
          if (!same && ++mismatches <= 10) {
            ADD_FAILURE() << GetParam().name << ", length " << n << ", start " << start << ", index " << i
                          << (inside ? "" : " (a guard)") << ": argument " << std::hexfloat << arguments[i] << " gave "
                          << cosine[i] << ", " << sine[i] << " (in place " << cosine2[i] << ", " << overSine[i] << ")";
          }
        }
      }
      if (n == 0) break;  // nothing to move
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, CosineSineLanes, testing::ValuesIn(mathlanes::CosineSineFunctions()),
                         [](const testing::TestParamInfo<CosineSineFunctionUnderTest> &test) {
                           return std::string(test.param.name);
                         });

}  // namespace
