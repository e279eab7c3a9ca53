// The library's angle of one window, for tests that look at single windows.
#ifndef QUORVANE_TESTS_WINDOW_ANGLE_H
#define QUORVANE_TESTS_WINDOW_ANGLE_H

#include <cstdint>

#include "phasor/PhasorAngle.h"
#include "phasor/PhasorEstimator.h"

inline double WindowAngle(const float *input, int32_t period, double previousAngle, int32_t newest) {
  quorvane::PhasorEstimator estimator(period, quorvane::SelectPhasorKernel(quorvane::InstructionSet::Baseline, 0));
  quorvane::PhasorBlock phasors;
  estimator.Estimate(input, newest, 1, phasors);
  return quorvane::ComputePhasorAngle(phasors.rawAngle[0], previousAngle);
}

#endif
