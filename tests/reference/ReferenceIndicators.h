// A slow, plainly literal transcription of the indicator rules, written apart
// from the library's code: the tests compare the library with it bit for bit.
// Nothing here is tuned; every sum runs in the order the rules give. The
// series functions run under the library's floating-point environment, which
// is a property of the platform rather than of the rules.
#ifndef QUORVANE_TESTS_REFERENCE_INDICATORS_H
#define QUORVANE_TESTS_REFERENCE_INDICATORS_H

#include <cstdint>
#include <vector>

namespace reference {

double PhasorAngle(const float *input, int32_t period, double previousAngle, int32_t newest);

// The chained angles of one call: angles[i] for every computed index, NaN at
// the warm-up indices. Only for an output that does not overlap the input.
std::vector<double> AngleSeries(const float *input, int32_t period, int32_t count);

void PhasorIndicator(const float *input, int32_t period, int32_t count, float *output);
int32_t CyclePeriods(const float *input, int32_t period, int32_t count, float *output);
void TrendState(const float *input, int32_t period, int32_t count, float *output);

}  // namespace reference

#endif
