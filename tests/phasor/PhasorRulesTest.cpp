// The phasor angle of one window: the raw angle from the two correlations,
// the wrap and hold rules, and whole windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "phasor/PhasorAngle.h"
#include "tests/support/ExactCompare.h"
#include "tests/support/PhasorRules.h"
#include "tests/support/TestSeries.h"
#include "tests/support/WindowAngle.h"

namespace {

using quorvane::ApplyHoldRule;
using quorvane::ApplyWrapRule;
using quorvane::RawPhasorAngle;

double AdjustedPhasorAngle(double real, double imag, double previousAngle) {
  return quorvane::ComputePhasorAngle(RawPhasorAngle(real, imag), previousAngle);
}

// The degree divisor is 6.283185307/360, not pi/180: 45 degrees comes out
// 1.3e-9 short and 135 degrees 1.3e-9 long. The tolerance is far below that.
constexpr double kTenDigits = 2e-11;

TEST(RawPhasorAngle, FollowsTheQuadrantOfThePhasor) {
  struct Case {
    double real, imag, angle;
    bool exact;
  };
  const Case cases[] = {
      {0.5, 0.0, 90.0, true},
      {-0.5, 0.0, -90.0, true},
      {0.5, 0.5, 44.9999999987, false},
      {0.5, -0.5, 135.0000000013, false},
      {-0.5, -0.5, -135.0000000013, false},
      {-0.5, 0.5, -44.9999999987, false},
      {0.0, 0.7, 0.0, true},
      {0.0, -0.7, 0.0, true},
      {-0.0, 0.3, 0.0, true},
      {1e-300, 1.0, -2.5724e-9, false},  // a right angle is 90.0000000026 degrees
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "real " << c.real << ", imag " << c.imag);
    const double angle = RawPhasorAngle(c.real, c.imag);
    if (c.exact) {
      EXPECT_TRUE(exact::SameBits(c.angle, angle));
    } else {
      EXPECT_NEAR(c.angle, angle, kTenDigits);
    }
  }
}

TEST(PhasorRules, WrapTakesALargeAngleOneTurnDownAfterOneBelowMinus90) {
  struct Case {
    double angle, previous, result;
  };
  const Case cases[] = {
      {170.0, -200.0, -190.0}, {170.0, -100.0, -190.0}, {170.0, -80.0, 170.0},  // previous not below -90
      {170.0, -90.0, 170.0},                                                    // strict
      {90.0, -200.0, 90.0},                                                     // angle not above 90
      {90.5, -200.0, -269.5},  {100.0, -91.0, -260.0},  {95.0, -92.0, -265.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", previous " << c.previous);
    EXPECT_TRUE(exact::SameBits(c.result, ApplyWrapRule(c.angle, c.previous)));
  }
}

TEST(PhasorRules, HoldKeepsThePreviousAngleInsideEitherBand) {
  struct Case {
    double angle, previous, result;
  };
  const Case cases[] = {
      {-45.0, 0.0, 0.0},        {90.0, 100.0, 100.0},     {90.0, 140.0, 90.0},  // previous not below 135
      {100.0, 135.0, 100.0},                                                    // strict
      {-135.0, 0.0, -135.0},                               // angle not above -135, previous not below -90
      {-134.9, 0.0, 0.0},       {-190.0, -100.0, -100.0},  // second band: both below -90
      {-190.0, -90.0, -190.0},                             // strict
      {-100.0, -200.0, -100.0},                            // previous lower: nothing to hold
      {50.0, 50.0, 50.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", previous " << c.previous);
    EXPECT_TRUE(exact::SameBits(c.result, ApplyHoldRule(c.angle, c.previous)));
  }
}

TEST(PhasorRules, ApplyWrapThenHoldToTheRawAngle) {
  const double eighty = 80.0 * 3.141592653589793 / 180.0;
  const double real = std::cos(eighty), imag = -std::sin(eighty);  // raw angle about 170
  EXPECT_NEAR(-190.0, AdjustedPhasorAngle(real, imag, -200.0), 1e-8);
  EXPECT_TRUE(exact::SameBits(-100.0, AdjustedPhasorAngle(real, imag, -100.0)));
  EXPECT_NEAR(170.0, AdjustedPhasorAngle(real, imag, -80.0), 1e-8);

  EXPECT_TRUE(exact::SameBits(0.0, AdjustedPhasorAngle(-0.5, 0.5, 0.0)));
  const double beyond = AdjustedPhasorAngle(-0.5, -0.5, 0.0);  // -135.0000000013: no band holds it
  EXPECT_TRUE(exact::SameBits(RawPhasorAngle(-0.5, -0.5), beyond));
  EXPECT_LT(beyond, -135.0);
  EXPECT_TRUE(exact::SameBits(100.0, AdjustedPhasorAngle(0.5, 0.0, 100.0)));
  EXPECT_TRUE(exact::SameBits(90.0, AdjustedPhasorAngle(0.5, 0.0, 140.0)));
}

// The chain's own forms of the two rules give the rules' values wherever a
// raw angle and a previous angle of the chain can lie: on every boundary the
// rules compare with, the doubles beside it, and random pairs in between.
// The branchless form from the raw angle's limits gives ComputePhasorAngle's
// values for any pair, far outside the chain's range (where the literal wrap
// rule's first comparison starts to matter), infinities and NaN included.
TEST(PhasorRules, TheChainGivesTheRulesValuesOverTheWholeRange) {
  std::vector<double> angles;
  for (double edge : {-270.0, -180.0, -135.0, -90.0, 0.0, 90.0, 135.0, 180.0}) {
    for (double at = edge, below = edge, step = 0; step < 3; ++step) {
      angles.push_back(at);
      angles.push_back(below);
      at = std::nextafter(at, 1000.0);
      below = std::nextafter(below, -1000.0);
    }
  }
  angles.push_back(-0.0);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> anywhere(-270.0000001, 180.0000001);
  for (int i = 0; i < 2000; ++i) angles.push_back(anywhere(random));

  for (double previous : angles) {
    for (double raw : angles) {
      if (std::fabs(raw) > 180.0000001) continue;  // no raw angle lies beyond +-180
      const double expected = ApplyHoldRule(ApplyWrapRule(raw, previous), previous);
      if (!exact::SameBits(expected, quorvane::ComputePhasorAngle(raw, previous)) ||
          !exact::SameBits(expected, quorvane::ChainAngle(raw, quorvane::RuleLimitsOf(raw), previous))) {
        FAIL() << "raw " << raw << ", previous " << previous;
      }
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double far :
       {-1e300, -720.0, -360.0, 225.0, 270.0, 360.0, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    angles.push_back(far);
  }
  for (double previous : angles) {
    for (double raw : angles) {
      const double expected = quorvane::ComputePhasorAngle(raw, previous);
      const double chain = quorvane::ChainAngle(raw, quorvane::RuleLimitsOf(raw), previous);
      if (!exact::SameBits(expected, chain) && !(expected != expected && chain != chain)) {
        FAIL() << "raw " << raw << ", previous " << previous << ": " << chain << " instead of " << expected;
      }
    }
  }
}

// A previous angle of -10 holds nothing at or above -10, so a result of 0
// shows that the raw angle itself was 0.
constexpr double kHoldsNothing = -10.0;

TEST(WindowAngle, WindowsWithoutVarianceGiveZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    std::vector<float> window;
  };
  const Case cases[] = {
      {"all zero", std::vector<float>(20, 0.0f)},
      {"all one", std::vector<float>(20, 1.0f)},
      {"one NaN", {1, 2, 3, nan, 5, 6, 7, 8}},
      {"one infinity", {1, 2, 3, 4, 5, 6, 7, inf}},
      {"one negative infinity", {-inf, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t period = static_cast<int32_t>(c.window.size());
    EXPECT_TRUE(exact::SameBits(0.0, WindowAngle(c.window.data(), period, kHoldsNothing, period - 1)));
  }
}

TEST(WindowAngle, ShortOrEmptyWindowsGiveZero) {
  const float one[] = {3.5f};
  EXPECT_TRUE(exact::SameBits(0.0, WindowAngle(one, 1, 0.0, 0)));
  EXPECT_TRUE(exact::SameBits(0.0, WindowAngle(one, 1, kHoldsNothing, 0)));
  // No sample is read at all when the window is empty or negative.
  for (int32_t period : {0, -1, -1000, std::numeric_limits<int32_t>::min()}) {
    EXPECT_TRUE(exact::SameBits(0.0, WindowAngle(nullptr, period, kHoldsNothing, 5)));
  }
}

TEST(WindowAngle, StraightLines) {
  struct Case {
    int32_t period;
    double slope, previous, angle;
  };
  const Case cases[] = {
      {20, 1.0, 0.0, 171.0},  // rising: 180 - 180/period
      {3, 1.0, 0.0, 120.0},
      {50, 0.25, 0.0, 176.4},
      {20, -1.0, kHoldsNothing, -9.0},  // falling: -180/period
      {20, -1.0, 0.0, 0.0},             // ... held where the previous angle lies above it
      {20, -1.0, 134.0, 134.0},
      {20, -1.0, 136.0, -9.0},
      {2, -1.0, 0.0, -135.0000000013},  // the sine is not exactly 0 at position 2
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", slope " << c.slope << ", previous " << c.previous);
    const std::vector<float> line = testseries::Line(c.period + 5, 100.0, c.slope);
    // Within the few billionths of a degree that the degree divisor adds.
    EXPECT_NEAR(c.angle, WindowAngle(line.data(), c.period, c.previous, c.period + 4), 5e-9);
  }
}

}  // namespace
