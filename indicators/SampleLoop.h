// The loop that every export runs: one phasor angle per computed sample,
// chained from sample to sample, turned into the export's own value.
#ifndef QUORVANE_INDICATORS_SAMPLE_LOOP_H
#define QUORVANE_INDICATORS_SAMPLE_LOOP_H

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "math/FloatingPointEnvironment.h"
#include "phasor/PhasorAngle.h"
#include "phasor/PhasorEstimator.h"
#include "phasor/kernel/PhasorKernel.h"

namespace quorvane {

// Indices up to and including `period` are warm-up and never touched; with a
// negative `period` every index is computed. 64 bits, so that a `period` of
// INT32_MAX does not overflow.
inline int64_t FirstComputedIndex(int32_t period) { return period < 0 ? 0 : static_cast<int64_t>(period) + 1; }

// The `count` outputs share memory with the `count` inputs.
template <typename Output>
bool Overlaps(const float *input, const Output *output, int32_t count) {
  const uintptr_t in = reinterpret_cast<uintptr_t>(input);
  const uintptr_t out = reinterpret_cast<uintptr_t>(output);
  const uintptr_t n = static_cast<uintptr_t>(count);
  return out < in + n * sizeof(float) && in < out + n * sizeof(Output);
}

// The chain from one computed sample to the next: each sample's angle is its
// window's raw angle adjusted against the previous sample's (0.0 before the
// first), and an export's value at the sample is made from the two angles by
// its own step, ownStep(angle, previousAngle).
struct AngleChain {
  double previousAngle = 0.0;

  template <typename OwnStep>
  auto Next(double rawAngle, OwnStep &&ownStep) {
    const double angle = ComputePhasorAngle(rawAngle, previousAngle);
    const auto value = ownStep(angle, previousAngle);
    previousAngle = angle;
    return value;
  }

  // The angle of window j of a block, from the limits that the kernel worked
  // out beside its raw angle (ChainAngle): the chain compares the previous
  // angle with three values and selects.
  double NextAngle(const PhasorBlock &block, size_t j) {
    const RuleLimits limits = {block.wrappedAngle[j], block.holdBelow[j], block.wrapBelow[j]};
    previousAngle = ChainAngle(block.rawAngle[j], limits, previousAngle);
    return previousAngle;
  }

  // The same, and the export's step of it.
  template <typename OwnStep>
  auto Next(const PhasorBlock &block, size_t j, OwnStep &&ownStep) {
    const double before = previousAngle;
    return ownStep(NextAngle(block, j), before);
  }
};

// An export's step taken over a block of chained angles at once, in the
// kernel's lanes: step(kernel, angles, previousAngle, windows, output) writes
// the values of the `windows` samples whose angles are angles[0 ..], the
// angle before the first being `previousAngle`. An export whose step derives
// from this is run so; any other step is taken a sample at a time, in the
// chain.
struct StepOverAngles {};

// Chains the `windows` windows of a block and writes their values to `out`.
// A step over angles finds the block's angles in place of its raw angles,
// which the chain has read by then: one store a sample in the chain, and the
// step's division and comparisons in lanes, out of the chain's way.
template <typename Output, typename OwnStep>
inline void ChainBlock(const PhasorKernel &kernel, PhasorBlock &phasors, int32_t windows, AngleChain &chain,
                       OwnStep &ownStep, Output *out) {
  if constexpr (std::is_base_of_v<StepOverAngles, OwnStep>) {
    const double previousAngle = chain.previousAngle;
    for (size_t j = 0; j < static_cast<size_t>(windows); ++j) phasors.rawAngle[j] = chain.NextAngle(phasors, j);
    ownStep(kernel, phasors.rawAngle, previousAngle, windows, out);
  } else {
    for (size_t j = 0; j < static_cast<size_t>(windows); ++j) out[j] = chain.Next(phasors, j, ownStep);
  }
}

// For every computed index i, in increasing order, works out the angle of the
// window ending at i against the previous angle (0.0 at the start of every
// call) and writes ownStep(angle, previousAngle) to output[i]. A null array
// reads and writes nothing.
//
// Windows are summed a block at a time, before any of the block's outputs is
// written. Where the output overlaps the input, later windows must read the
// values already written: blocks are then one window long, so that each
// window is read only after the previous sample was written.
// The loop itself, with the kernel chosen: a function of its own, so that its
// blocks of sums and phasors are on the stack only once the choice (and the
// known-answer check of the first call) is done.
template <typename Output, typename OwnStep>
__attribute__((noinline)) void RunSampleLoopWithKernel(const float *input, int32_t period, int32_t count,
                                                       Output *output, const PhasorKernel &kernel, OwnStep &ownStep) {
  const int64_t first = FirstComputedIndex(period);
  PhasorEstimator estimator(period, kernel);
  const int64_t block = Overlaps(input, output, count) ? 1 : kWindowBlock;
  PhasorBlock phasors;
  AngleChain chain;
  for (int64_t start = first; start < count; start += block) {
    const int32_t windows = static_cast<int32_t>(std::min(block, count - start));
    estimator.Estimate(input, static_cast<int32_t>(start), windows, phasors);
    ChainBlock(kernel, phasors, windows, chain, ownStep, output + start);
  }
}

// The same for windows longer than kWaveChunk positions, with an output
// apart from the input: kLongWindowBlocks blocks of windows are summed at
// once (AccumulateLongWindows), then finished and chained block by block.
template <typename Output, typename OwnStep>
__attribute__((noinline)) void RunLongWindowLoop(const float *input, int32_t period, int32_t count, Output *output,
                                                 const PhasorKernel &kernel, OwnStep &ownStep) {
  const int64_t first = FirstComputedIndex(period);
  const WaveSums waveSums = WaveSumsOf(kernel, period);
  WindowSums sums[kLongWindowBlocks];
  PhasorBlock phasors;
  AngleChain chain;
  constexpr int64_t kWindowsAtOnce = int64_t{kLongWindowBlocks} * kWindowBlock;
  for (int64_t start = first; start < count; start += kWindowsAtOnce) {
    const int32_t windows = static_cast<int32_t>(std::min(kWindowsAtOnce, count - start));
    AccumulateLongWindows(kernel, period, input, static_cast<int32_t>(start), windows, sums);
    for (int32_t b = 0; b * kWindowBlock < windows; ++b) {
      const int32_t blockWindows = std::min(kWindowBlock, windows - b * kWindowBlock);
      kernel.finishPhasors(static_cast<double>(period), waveSums, sums[b], blockWindows, phasors);
      ChainBlock(kernel, phasors, blockWindows, chain, ownStep, output + start + int64_t{b} * kWindowBlock);
    }
  }
}

template <typename Output, typename OwnStep>
void RunSampleLoop(const float *input, int32_t period, int32_t count, Output *output, InstructionSet instructionSet,
                   OwnStep &&ownStep) {
  if (input == nullptr || output == nullptr) return;
  const int64_t first = FirstComputedIndex(period);
  if (first >= count) return;
  const ScopedFloatingPointEnvironment environment;
  const int64_t positions = (count - first) * std::max(period, 0);
  const PhasorKernel &kernel = SelectPhasorKernel(instructionSet, positions);
  if (period > kWaveChunk && !Overlaps(input, output, count)) {
    RunLongWindowLoop(input, period, count, output, kernel, ownStep);
  } else {
    RunSampleLoopWithKernel(input, period, count, output, kernel, ownStep);
  }
}

}  // namespace quorvane

#endif
