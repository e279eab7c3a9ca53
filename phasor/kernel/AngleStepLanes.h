// The steps that CyclePeriods and TrendState take from a block of chained
// angles, compiled once per instruction set (baseline/, avx2/, avx512/ beside
// this file), in lanes: the chain leaves the block's angles in memory, and the
// step of each sample (its angle less the one before) and what is made of it
// are worked out a vector of samples at a time. Each lane does the operations
// of the one-sample steps (indicators/CyclePeriodStep.h and
// indicators/TrendStateStep.h) in their order, one rounding each, so that it
// gives their bits.
//
// What a sample needs of the samples before it: the angle before its own (a
// lane of the same vector, moved over by one), and for CyclePeriods the last
// step above zero (a forward fill across the vector's lanes, below). The
// quotient, its limit and the conversions are each lane's own.
//
// Everything here lies in the namespace of the instruction set the including
// file is compiled for (math/LaneOperations.h).
#ifndef QUORVANE_PHASOR_KERNEL_ANGLE_STEP_LANES_H
#define QUORVANE_PHASOR_KERNEL_ANGLE_STEP_LANES_H

#include <cstdint>
#include <cstring>
#include <utility>

#include "math/LaneOperations.h"
#include "phasor/PhasorConstants.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane::QUORVANE_LANE_SET {

template <int Lanes>
struct StepLaneTypes {
  typedef int32_t Int32s __attribute__((vector_size(4 * Lanes)));
};

// `mask ? ifSet : ifClear` lane by lane. AVX2 and AVX-512 blend by a mask
// in one instruction; elsewhere by the values' bits, since GCC makes branches
// of some vector selections where the instruction set has no blend (SSE2, and
// one lane anywhere), which prices mispredict every few samples.
template <typename V, typename Mask>
inline V Selected(Mask mask, V ifSet, V ifClear) {
#if defined(__AVX__)
  if constexpr (sizeof(V) > sizeof(double)) return mask ? ifSet : ifClear;
#endif
  const Mask bits = (reinterpret_cast<Mask>(ifSet) & mask) | (reinterpret_cast<Mask>(ifClear) & ~mask);
  return reinterpret_cast<V>(bits);
}

template <int Lanes, int Shift, typename V, int... Lane>
inline V MovedUpImpl(V x, V before, std::integer_sequence<int, Lane...>) {
  return __builtin_shufflevector(x, before, (Lane >= Shift ? Lane - Shift : Lanes + Lane)...);
}

// Lane i of the result is lane i - Shift of x, and lane i of `before` for
// the lowest Shift lanes: x moved up by Shift lanes, with `before` (the value
// before lane 0, in every lane) coming in below.
template <int Lanes, int Shift, typename V>
inline V MovedUp(V x, V before) {
  return MovedUpImpl<Lanes, Shift>(x, before, std::make_integer_sequence<int, Lanes>{});
}

// Lane i of the result is x's lane i where `kept` is set there, else the
// result's lane i - 1, and `before` below lane 0: each lane left unkept takes
// the nearest kept value below it. In log2(Lanes) rounds of moves within the
// vector: after the round that moves by s, each lane holds the nearest kept
// value among itself and the 2s - 1 lanes below it, so that after the last
// every lane with a kept one at or below it holds it. Only then do the lanes
// still unkept take `before`: the previous vector's result reaches this one
// through that one selection, which keeps the chain from vector to vector
// short.
template <int Lanes, typename V, typename Mask>
inline V FilledForward(V x, Mask kept, V before) {
  const Mask none = {};
  if constexpr (Lanes >= 2) {
    x = Selected(kept, x, MovedUp<Lanes, 1>(x, x));
    kept |= MovedUp<Lanes, 1>(kept, none);
  }
  if constexpr (Lanes >= 4) {
    x = Selected(kept, x, MovedUp<Lanes, 2>(x, x));
    kept |= MovedUp<Lanes, 2>(kept, none);
  }
  if constexpr (Lanes >= 8) {
    x = Selected(kept, x, MovedUp<Lanes, 4>(x, x));
    kept |= MovedUp<Lanes, 4>(kept, none);
  }
  static_assert(Lanes <= 8, "three rounds of moves");
  return Selected(kept, x, before);
}

// `value` in every lane, its bits unchanged (an addition to a vector of
// zeros would turn -0.0 into +0.0).
template <int Lanes>
inline typename LaneTypes<Lanes>::Doubles Broadcast(double value) {
  typename LaneTypes<Lanes>::Doubles lanes;
  for (int lane = 0; lane < Lanes; ++lane) lanes[lane] = value;
  return lanes;
}

// Every lane of a vector, the last lane of x.
template <int Lanes, typename V>
inline V LastLaneOf(V x) {
  return Broadcast<Lanes>(x[Lanes - 1]);
}

// The magnitude of each lane: its sign bit cleared, as std::fabs does.
template <int Lanes>
inline typename LaneTypes<Lanes>::Doubles Magnitude(typename LaneTypes<Lanes>::Doubles x) {
  using Bits = typename LaneTypes<Lanes>::Bits;
  const Bits magnitude = reinterpret_cast<Bits>(x) & INT64_MAX;
  return reinterpret_cast<typename LaneTypes<Lanes>::Doubles>(magnitude);
}

// Each lane's step: its angle less the angle before it (`before`, the
// previous vector's last, in every lane).
template <int Lanes>
inline typename LaneTypes<Lanes>::Doubles StepsOf(typename LaneTypes<Lanes>::Doubles angle,
                                                  typename LaneTypes<Lanes>::Doubles before) {
  if constexpr (Lanes == 1) return angle - before;
  return angle - MovedUp<Lanes, 1>(angle, before);
}

// The cycle periods of angles[first .. end - 1], the angle before angles[first]
// being `previousAngle`; returns the last angle.
template <int Lanes>
double CyclePeriodsInLanes(const double *angles, double previousAngle, int32_t first, int32_t end,
                           CyclePeriodCarry &carry, float *output) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  using Int32s = typename StepLaneTypes<Lanes>::Int32s;
  using Floats = typename LaneTypes<Lanes>::Floats;
  const Doubles zero = {};
  const Doubles longest = Broadcast<Lanes>(kLongestCyclePeriod);
  Doubles before = Broadcast<Lanes>(previousAngle);
  Doubles previousStep = Broadcast<Lanes>(carry.previousStep);
  Doubles previousPeriod = Broadcast<Lanes>(static_cast<double>(carry.cyclePeriod));
  for (int32_t j = first; j + Lanes <= end; j += Lanes) {
    const size_t at = static_cast<size_t>(j);
    Doubles angle;
    std::memcpy(&angle, &angles[at], sizeof angle);
    // A step of zero or less repeats the last step used.
    Doubles step = StepsOf<Lanes>(angle, before);
    step = FilledForward<Lanes>(step, ~(step <= zero), previousStep);
    const Doubles samplesPerTurn = Magnitude<Lanes>(360.0 / step);
    const Doubles limited = Selected(samplesPerTurn > longest, longest, samplesPerTurn);
    // A zero step keeps the last cycle period. A lane's filled step is zero
    // only where every step before it in the call is zero or less and the
    // step carried in is zero: no lane below it has taken a period, so the
    // one it keeps is the one carried in.
    // The period is carried on before its conversion: where a lane keeps it,
    // the conversion gives that lane the whole number the one before took.
    const Doubles period = Selected(step != zero, limited, previousPeriod);
    const Int32s whole = __builtin_convertvector(period, Int32s);
    const Floats written = __builtin_convertvector(whole, Floats);
    std::memcpy(&output[at], &written, sizeof written);
    before = LastLaneOf<Lanes>(angle);
    previousStep = LastLaneOf<Lanes>(step);
    previousPeriod = LastLaneOf<Lanes>(period);
  }
  carry.previousStep = previousStep[0];
  carry.cyclePeriod = static_cast<int32_t>(previousPeriod[0]);
  return before[0];
}

template <int Lanes>
void CyclePeriodsOfAnglesInLanes(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                                 float *output) {
  const int32_t full = windows - windows % Lanes;
  const double last = CyclePeriodsInLanes<Lanes>(angles, previousAngle, 0, full, carry, output);
  CyclePeriodsInLanes<1>(angles, last, full, windows, carry, output);
}

// The trend states of angles[first .. end - 1], as CyclePeriodsInLanes;
// returns the last angle. The one-sample step's integer arithmetic,
// (1 - cycling) * (2 * trending - 1), gives 0, +1 or -1 converted to float:
// +0.0f, 1.0f and -1.0f, the three values selected here.
template <int Lanes>
double TrendStatesInLanes(const double *angles, double previousAngle, int32_t first, int32_t end, float *output) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  using Floats = typename LaneTypes<Lanes>::Floats;
  const Doubles zero = {};
  const Doubles up = Broadcast<Lanes>(1.0), down = Broadcast<Lanes>(-1.0);
  Doubles before = Broadcast<Lanes>(previousAngle);
  for (int32_t j = first; j + Lanes <= end; j += Lanes) {
    const size_t at = static_cast<size_t>(j);
    Doubles angle;
    std::memcpy(&angle, &angles[at], sizeof angle);
    const Doubles step = StepsOf<Lanes>(angle, before);
    const Doubles state = Selected(step > kCyclingStep, zero, Selected((angle >= 90.0) | (angle <= -90.0), up, down));
    const Floats written = __builtin_convertvector(state, Floats);
    std::memcpy(&output[at], &written, sizeof written);
    before = LastLaneOf<Lanes>(angle);
  }
  return before[0];
}

template <int Lanes>
void TrendStatesOfAnglesInLanes(const double *angles, double previousAngle, int32_t windows, float *output) {
  const int32_t full = windows - windows % Lanes;
  const double last = TrendStatesInLanes<Lanes>(angles, previousAngle, 0, full, output);
  TrendStatesInLanes<1>(angles, last, full, windows, output);
}

}  // namespace quorvane::QUORVANE_LANE_SET

#endif
