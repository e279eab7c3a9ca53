// The exports' work, reachable from inside the library and its tests with the
// instruction set of the kernel named: the tests run every kernel on the same machine.
#ifndef QUORVANE_EXPORTS_INDICATOR_SERIES_H
#define QUORVANE_EXPORTS_INDICATOR_SERIES_H

#include <cstdint>

#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

void WritePhasorIndicator(const float *input, int32_t period, int32_t count, float *output,
                          InstructionSet instructionSet);
void WriteCyclePeriods(const float *input, int32_t period, int32_t count, float *output, InstructionSet instructionSet);
void WriteTrendState(const float *input, int32_t period, int32_t count, float *output, InstructionSet instructionSet);

}  // namespace quorvane

#endif
