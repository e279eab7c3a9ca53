/*
 * Checks how a tracker turns angle steps in degrees into whole samples per turn. The first test
 * gives each step a new tracker, so no earlier step can affect it; the second sends a sequence
 * through one tracker to show what it remembers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "indicators/CyclePeriodStep.h"

namespace {

TEST(CyclePeriodTracker, TurnsAStepIntoWholeSamplesPerTurnUpTo60) {
  struct Case {
    double step;
    int32_t period;
  };
  // The quotient is cut, not rounded: 360/7 = 51.4 gives 51, 18.0000000006 falls just short of 20
  // and gives 19, and 360/400 gives 0.
  const Case cases[] = {
      {10.0, 36},          {7.0, 51},    {6.0, 60},  {5.0, 60},  {0.001, 60},
      {1e-14, 60},         {1e-310, 60},  // 360/step overflows to infinity: still limited before the conversion
      {18.0000000006, 19}, {18.0, 20},   {200.0, 1}, {360.0, 1}, {400.0, 0},
  };
  for (const Case &c : cases) {
    quorvane::CyclePeriodTracker tracker;
    EXPECT_EQ(c.period, tracker.Next(c.step)) << "step " << c.step;
  }
}

TEST(CyclePeriodTracker, AStepOfZeroOrLessRepeatsTheLastStepUsed) {
  struct Case {
    const char *what;
    std::vector<double> steps;
    std::vector<int32_t> periods;
  };
  const Case cases[] = {
      {"no forward step yet", {0.0, -5.0, 0.0}, {0, 0, 0}},
      {"jump back after a forward step", {18.0000000006, -342.0}, {19, 19}},
      {"a run of held angles", {10.0, 0.0, -3.0, 0.0}, {36, 36, 36, 36}},
      {"the last forward step is kept", {10.0, 7.0, -1.0}, {36, 51, 51}},
      {"a tiny forward step", {171.0, 1e-14, -1e-14}, {2, 60, 60}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    quorvane::CyclePeriodTracker tracker;
    std::vector<int32_t> periods;
    for (double step : c.steps) periods.push_back(tracker.Next(step));
    EXPECT_EQ(c.periods, periods);
  }
}

}  // namespace
