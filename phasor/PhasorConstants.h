// The circle and the degree as the phasor's angle measures them, for the
// reference waves (phasor/ReferenceWave.h) and the kernels' raw angles
// (phasor/kernel/LaneKernel.h) alike, and the slowest cycle that the steps
// after the chain tell apart (indicators/, phasor/kernel/AngleStepLanes.h).
#ifndef QUORVANE_PHASOR_PHASOR_CONSTANTS_H
#define QUORVANE_PHASOR_PHASOR_CONSTANTS_H

namespace quorvane {

// One full circle in radians, as the indicator has always written it: ten
// significant digits, not 2*pi at full double precision. Changing it to the
// exact value would move every angle in the last bits.
inline constexpr double kFullCircle = 6.283185307;

// Radians are turned into degrees by dividing by this (0.017453292519444445,
// not pi/180), so atan(1) comes out as 45.0000000013 degrees.
inline constexpr double kRadiansPerDegree = kFullCircle / 360.0;
static_assert(kRadiansPerDegree == 0.017453292519444445, "degree divisor");

// The slowest cycle the indicators tell apart: 60 samples a turn, the
// longest cycle period CyclePeriods writes, and 6 degrees a sample, the
// step above which TrendState takes the market to be cycling.
inline constexpr double kLongestCyclePeriod = 60.0;
inline constexpr double kCyclingStep = 6.0;

}  // namespace quorvane

#endif
