// The steps that CyclePeriods and TrendState take over a block of chained
// angles in a kernel's lanes, against the one-sample steps that the stream
// takes (CyclePeriodTracker, TrendStateStep), bit for bit: every kernel this
// processor runs, and the eight-lane body compiled here for this target's own
// vector unit (so that its lane moves and fills are checked on processors
// without AVX-512 too). The angles come in calls of every size from 1 to 17
// and a whole block, each going on from what the call before carried.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "indicators/CyclePeriodStep.h"
#include "indicators/TrendStateStep.h"
#include "phasor/kernel/AngleStepLanes.h"
#include "phasor/kernel/PhasorKernel.h"
#include "tests/support/ExactCompare.h"

namespace {

using quorvane::CyclePeriodCarry;
using quorvane::InstructionSet;

void EightLaneCyclePeriods(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                           float *output) {
  quorvane::QUORVANE_LANE_SET::CyclePeriodsOfAnglesInLanes<8>(angles, previousAngle, windows, carry, output);
}

void EightLaneTrendStates(const double *angles, double previousAngle, int32_t windows, float *output) {
  quorvane::QUORVANE_LANE_SET::TrendStatesOfAnglesInLanes<8>(angles, previousAngle, windows, output);
}

struct StepsUnderTest {
  const char *name;
  quorvane::CyclePeriodsOfAngles cyclePeriods;
  quorvane::TrendStatesOfAngles trendStates;
};

// The step functions of every kernel this processor runs, and the eight-lane
// body; the kernels it does not run are named in `skipped`.
std::vector<StepsUnderTest> EveryStepKernel(std::string &skipped) {
  std::vector<StepsUnderTest> kernels = {{"eight lanes", EightLaneCyclePeriods, EightLaneTrendStates}};
  const struct {
    const char *name;
    InstructionSet set;
    bool usable;
  } kSets[] = {{"baseline", InstructionSet::Baseline, true},
               {"AVX2", InstructionSet::Avx2, quorvane::Avx2Usable()},
               {"AVX-512", InstructionSet::Avx512, quorvane::Avx512Usable()}};
  for (const auto &set : kSets) {
    if (!set.usable) {
      skipped += std::string(skipped.empty() ? "" : ", ") + set.name;
      continue;
    }
    const quorvane::PhasorKernel &kernel = quorvane::SelectPhasorKernel(set.set, 0);
    kernels.push_back({set.name, kernel.cyclePeriodsOfAngles, kernel.trendStatesOfAngles});
  }
  return kernels;
}

// Angles as the chain gives them, and beyond: held angles (a step of zero),
// jumps back by a turn and less, steps on both sides of 6 degrees and of
// the 60-sample limit, tiny and huge steps, angles of exactly +-90, and a NaN
// where asked (trend states only: the chain's angles are always finite, and
// a cycle period of NaN would be a conversion that C++ leaves undefined).
std::vector<double> MixedAngles(uint64_t seed, double start, bool withNaN) {
  const double kSteps[] = {0.0, 0.0,       -342.0, -5.0, -1e-14,        1e-14, 1e-310, 0.001, 5.0,
                           6.0, 6.0000001, 7.0,    10.0, 18.0000000006, 18.0,  171.0,  200.0, 400.0};
  std::mt19937_64 random(seed);
  std::vector<double> angles;
  double angle = start;
  for (int i = 0; i < 600; ++i) {
    const uint64_t pick = random() % 24;
    if (pick < sizeof kSteps / sizeof kSteps[0]) {
      angle += kSteps[pick];
    } else if (pick < 20) {
      angle = pick == 18 ? 90.0 : -90.0;
    } else if (pick < 23) {
      angle = std::uniform_real_distribution<double>(-270.0, 180.0)(random);
    } else {
      angle = withNaN && i > 300 ? __builtin_nan("") : angle;
    }
    if (angle > 180.0 || angle < -270.0) angle = std::fmod(angle, 180.0);
    angles.push_back(angle);
    if (angle != angle) angle = 45.0;
  }
  // A run that starts held at its first angle (no forward step yet: steps
  // of zero, of the sign the start gives) and stays there a while, then a
  // first step so small that 360 over it overflows.
  if (start == 0.0) {
    for (int i = 0; i < 11; ++i) angles[static_cast<size_t>(i)] = start;
    angles[11] = 1e-310;
  }
  return angles;
}

// What the call that the angles start carries in: an export's fresh start,
// and states a stream may hold (a previous step of -0.0, a forward one).
struct Carried {
  const char *what;
  double previousAngle;
  CyclePeriodCarry carry;
};
const Carried kCarried[] = {
    {"a fresh start", 0.0, {0.0, 0}},
    {"a previous step of -0.0", 12.5, {-0.0, 17}},
    {"a previous step of -0.0 and no forward step", -0.0, {-0.0, 17}},
    {"a forward step", -100.0, {7.0, 51}},
};

TEST(AngleStepLanes, CyclePeriodsAreTheOneSampleStepsBitsForEveryCallSize) {
  std::string skipped;
  for (const StepsUnderTest &kernel : EveryStepKernel(skipped)) {
    for (const Carried &carried : kCarried) {
      const std::vector<double> angles = MixedAngles(7, carried.previousAngle, false);
      const size_t n = angles.size();
      std::vector<float> expected(n);
      quorvane::CyclePeriodTracker tracker(carried.carry.previousStep, carried.carry.cyclePeriod);
      for (size_t i = 0; i < n; ++i) {
        expected[i] = tracker.Step(angles[i], i == 0 ? carried.previousAngle : angles[i - 1]);
      }
      for (int32_t size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, quorvane::kWindowBlock}) {
        SCOPED_TRACE(testing::Message() << kernel.name << ", " << carried.what << ", calls of " << size);
        std::vector<float> actual(n);
        CyclePeriodCarry carry = carried.carry;
        // What each call carries on is what the one-sample steps hold after
        // its last sample, a zero step's sign included.
        quorvane::CyclePeriodTracker along(carried.carry.previousStep, carried.carry.cyclePeriod);
        int carriedWrong = 0;
        for (size_t at = 0; at < n; at += static_cast<size_t>(size)) {
          const int32_t windows = static_cast<int32_t>(std::min(n - at, static_cast<size_t>(size)));
          kernel.cyclePeriods(angles.data() + at, at == 0 ? carried.previousAngle : angles[at - 1], windows, carry,
                              actual.data() + at);
          for (size_t i = at; i < at + static_cast<size_t>(windows); ++i) {
            along.Step(angles[i], i == 0 ? carried.previousAngle : angles[i - 1]);
          }
          carriedWrong +=
              !exact::SameBits(along.previousStep(), carry.previousStep) || along.cyclePeriod() != carry.cyclePeriod;
        }
        EXPECT_TRUE(exact::SameBits(expected, actual));
        EXPECT_EQ(carriedWrong, 0) << "calls whose carried step or cycle period differ";
      }
    }
  }
  if (!skipped.empty()) std::printf("skipped, not run by this processor: %s\n", skipped.c_str());
}

TEST(AngleStepLanes, TrendStatesAreTheOneSampleStepsBitsForEveryCallSize) {
  std::string skipped;
  for (const StepsUnderTest &kernel : EveryStepKernel(skipped)) {
    for (const Carried &carried : kCarried) {
      const std::vector<double> angles = MixedAngles(11, carried.previousAngle, true);
      const size_t n = angles.size();
      std::vector<float> expected(n);
      for (size_t i = 0; i < n; ++i) {
        expected[i] = quorvane::TrendStateStep(angles[i], i == 0 ? carried.previousAngle : angles[i - 1]);
      }
      for (int32_t size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, quorvane::kWindowBlock}) {
        SCOPED_TRACE(testing::Message() << kernel.name << ", " << carried.what << ", calls of " << size);
        std::vector<float> actual(n);
        for (size_t at = 0; at < n; at += static_cast<size_t>(size)) {
          const int32_t windows = static_cast<int32_t>(std::min(n - at, static_cast<size_t>(size)));
          kernel.trendStates(angles.data() + at, at == 0 ? carried.previousAngle : angles[at - 1], windows,
                             actual.data() + at);
        }
        EXPECT_TRUE(exact::SameBits(expected, actual));
      }
    }
  }
  if (!skipped.empty()) std::printf("skipped, not run by this processor: %s\n", skipped.c_str());
}

}  // namespace
