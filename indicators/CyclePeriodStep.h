// The cycle period: how many samples one full turn of 360 degrees would take
// at the rate the angle last advanced.
#ifndef QUORVANE_INDICATORS_CYCLE_PERIOD_STEP_H
#define QUORVANE_INDICATORS_CYCLE_PERIOD_STEP_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "indicators/SampleLoop.h"
#include "phasor/PhasorConstants.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

class CyclePeriodTracker {
 public:
  CyclePeriodTracker() = default;
  // A tracker that goes on from what another carried: its last step used and
  // its last cycle period (a stream's state keeps the two between prices).
  CyclePeriodTracker(double previousStep, int32_t cyclePeriod)
      : previousStep_(previousStep), cyclePeriod_(cyclePeriod) {}

  // Takes the angle's step since the previous computed sample and returns the
  // cycle period for this sample. A step of zero or less repeats the last
  // step used, so a held or jumping-back angle keeps the last forward rate;
  // until the first forward step the period is 0.
  //
  // Selections by masks, with the quotient worked out whatever the step:
  // held angles come and go with the prices, and GCC turns plain selections
  // here into branches, which they mispredict on every few samples.
  int32_t Next(double step) {
    step = Select(step <= 0.0, previousStep_, step);
    // The quotient's magnitude: a zero step of either sign (a stream's state
    // may hold -0.0) gives +infinity, limited to 60 below and not taken. Every
    // other step here is positive.
    const double samplesPerTurn = std::fabs(360.0 / step);
    // Limited before the conversion, so that any huge quotient gives 60.
    const double limited = Select(samplesPerTurn > kLongestCyclePeriod, kLongestCyclePeriod, samplesPerTurn);
    const int32_t taken = -static_cast<int32_t>(step != 0.0);
    cyclePeriod_ = (static_cast<int32_t>(limited) & taken) | (cyclePeriod_ & ~taken);
    previousStep_ = step;
    return cyclePeriod_;
  }

  // CyclePeriods' value at a computed sample of the angle chain.
  float Step(double angle, double previousAngle) { return static_cast<float>(Next(angle - previousAngle)); }

  double previousStep() const { return previousStep_; }
  int32_t cyclePeriod() const { return cyclePeriod_; }

 private:
  // `condition ? ifTrue : ifFalse`, by the values' bits.
  static double Select(bool condition, double ifTrue, double ifFalse) {
    const uint64_t mask = -static_cast<uint64_t>(condition);
    uint64_t t, f;
    std::memcpy(&t, &ifTrue, sizeof t);
    std::memcpy(&f, &ifFalse, sizeof f);
    const uint64_t bits = (t & mask) | (f & ~mask);
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }

  double previousStep_ = 0.0;
  int32_t cyclePeriod_ = 0;
};

// CyclePeriods' values for a block of chained angles, in the kernel's lanes:
// the same operations as CyclePeriodTracker::Step, sample by sample, with the
// last step used and the last cycle period carried from block to block.
struct CyclePeriodsOverAngles : StepOverAngles {
  CyclePeriodCarry carry;

  void operator()(const PhasorKernel &kernel, const double *angles, double previousAngle, int32_t windows,
                  float *output) {
    kernel.cyclePeriodsOfAngles(angles, previousAngle, windows, carry, output);
  }
};

}  // namespace quorvane

#endif
