// The unrounded angles that PhasorIndicator rounds to float: the library's
// sample loop with the chain's angle itself as the step, for tests that
// compare the chain of every kernel before any rounding.
#ifndef QUORVANE_TESTS_SUPPORT_ANGLE_SERIES_H
#define QUORVANE_TESTS_SUPPORT_ANGLE_SERIES_H

#include <cstdint>

#include "indicators/SampleLoop.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

inline void WriteAngleSeries(const float *input, int32_t period, int32_t count, double *angles,
                             InstructionSet instructionSet) {
  RunSampleLoop(input, period, count, angles, instructionSet, [](double angle, double) { return angle; });
}

}  // namespace quorvane

#endif
