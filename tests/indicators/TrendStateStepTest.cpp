/*
 * Checks the trend state for pairs of angle and step, comparing bits so that a zero of the wrong
 * sign fails.
 */
#include <gtest/gtest.h>

#include "indicators/TrendStateStep.h"
#include "tests/support/ExactCompare.h"

namespace {

TEST(TrendStateOf, CyclingAboveSixDegreesOtherwiseTheHalfOfTheCircle) {
  struct Case {
    double angle, step;
    float state;
  };
  // A step of exactly 6 is not yet cycling, and -342 is not either. Angles of exactly 90 and -90
  // already count as +1.
  const Case cases[] = {
      {100.0, 6.0, 1.0f},     {100.0, 6.0000001, 0.0f}, {0.0, 6.0, -1.0f}, {90.0, 0.0, 1.0f},    {-90.0, 0.0, 1.0f},
      {89.9, 0.0, -1.0f},     {-89.9, 0.0, -1.0f},      {0.0, 0.0, -1.0f}, {171.0, 171.0, 0.0f}, {-150.0, -150.0, 1.0f},
      {-162.0, -342.0, 1.0f}, {-250.0, 2.0, 1.0f},      {5.0, 5.0, -1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", step " << c.step);
    EXPECT_TRUE(exact::SameBits(c.state, quorvane::TrendStateOf(c.angle, c.step)));
  }
}

}  // namespace
