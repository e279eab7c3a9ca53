// The phase angle of the cycle whose length equals the analysis window.
#ifndef QUORVANE_PHASOR_PHASOR_ANGLE_H
#define QUORVANE_PHASOR_PHASOR_ANGLE_H

#include <cstdint>

namespace quorvane {

// The angle, in degrees between -270 and +180, of the `period` samples that
// end at index `newest`, adjusted against `previousAngle` (the value returned
// for the previous sample, or 0.0 for the first). Always finite. Reads
// input[newest - period + 1 .. newest], or nothing when `period` < 1.
double ComputePhasorAngle(const float *input, int32_t period, double previousAngle,
                          int32_t newest);

}  // namespace quorvane

#endif
