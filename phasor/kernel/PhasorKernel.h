// The phasor kernel's one interface: the data it works on, the instruction
// sets it is compiled for, each set's entry points, and the choice of a set
// for a call. Each set's code lives in a folder of its own beside this header
// (baseline/, avx2/, avx512/), built from the one body in LaneKernel.h; the choice is
// made in KernelSelection.cpp, and nowhere else.
#ifndef QUORVANE_PHASOR_KERNEL_PHASOR_KERNEL_H
#define QUORVANE_PHASOR_KERNEL_PHASOR_KERNEL_H

#include <cstdint>

#include "math/CorrectlyRoundedMath.h"

namespace quorvane {

// Windows whose sums are held at once: a multiple of every kernel's vector
// width (8 windows for AVX-512, 4 for AVX2, 2 for SSE2 and NEON), so that no
// window of a full block is left to sum on its own, and of the windows most
// kernels sum in one pass (12 for AVX2's and NEON's groups, 6 for SSE2's);
// AVX-512's seven groups (56 windows) sum it in four passes and one of 40
// windows, and its arctangent takes it 32 values at a time. It also sizes a
// stream's buffer: changing it changes every stream's state.
inline constexpr int32_t kWindowBlock = 264;

// Window positions whose reference values are held at once. Windows up to
// this long have their waves worked out once per call; longer ones once per
// kLongWindowBlocks blocks of windows (phasor/PhasorEstimator.h), a cosine
// and a sine per position for every 1,584 windows. Its doubles live on the
// stack: 2 x 16 KiB here, and 18 KiB of widened samples in the kernel.
inline constexpr int32_t kWaveChunk = 2048;

// The running sums of consecutive windows: the samples X, their squares, and
// their products with the two reference waves.
struct WindowSums {
  double sx[kWindowBlock];
  double sxx[kWindowBlock];
  double sxCosine[kWindowBlock];
  double sxNegatedSine[kWindowBlock];
};

// The sums over the reference waves alone: the same for every window.
struct WaveSums {
  double cosine = 0.0, cosineSquared = 0.0;
  double negatedSine = 0.0, negatedSineSquared = 0.0;
};

// The phasors of a block of consecutive windows and their raw angles: all
// that the sequential tail (the wrap and hold rules) needs of each. The
// imaginary part itself is not kept: only its ratio to the real part is used.
struct PhasorBlock {
  double real[kWindowBlock];
  double ratio[kWindowBlock];     // imag / real, 0 where real is 0; then its arctangent
  double rawAngle[kWindowBlock];  // the raw angle, before the rules
  // The raw angle's RuleLimits (phasor/PhasorAngle.h), for the chain.
  double wrappedAngle[kWindowBlock];
  double holdBelow[kWindowBlock];
  double wrapBelow[kWindowBlock];
};

// Every set gives the same bits, only faster or slower. Fastest is the
// fastest that this processor runs.
enum class InstructionSet { Fastest, Baseline, Avx2, Avx512 };

// Adds window positions firstPosition .. firstPosition + length - 1 to the
// sums of `windows` (at most kWindowBlock) consecutive windows, the first of
// which ends at index `newest`; cosine[q] and negatedSine[q] are the reference
// values at position firstPosition + q (length at most kWaveChunk). Each
// window's sums take its positions in increasing order, one rounding per
// operation, exactly as a window summed on its own. The chunk from position 1
// sets the sums (from 0.0) rather than adding to them.
using AccumulateWindowSums = void (*)(const float *input, int32_t newest, int32_t windows, int32_t firstPosition,
                                      int32_t length, const double *cosine, const double *negatedSine,
                                      WindowSums &sums);

// Turns the finished sums of `windows` windows into their phasors, ratios
// and raw angles.
using FinishPhasors = void (*)(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                               PhasorBlock &block);

// What CyclePeriods carries from one sample to the next besides the angle:
// the last step used and the last cycle period (indicators/CyclePeriodStep.h).
struct CyclePeriodCarry {
  double previousStep = 0.0;
  int32_t cyclePeriod = 0;
};

// The values that CyclePeriods and TrendState write for the chained angles
// angles[0 .. windows - 1] of consecutive samples, `previousAngle` being the
// angle of the sample before the first (phasor/kernel/AngleStepLanes.h).
// CyclePeriods also takes what the samples before carried, and leaves in
// `carry` what the last one carries on.
using CyclePeriodsOfAngles = void (*)(const double *angles, double previousAngle, int32_t windows,
                                      CyclePeriodCarry &carry, float *output);
using TrendStatesOfAngles = void (*)(const double *angles, double previousAngle, int32_t windows, float *output);

// The kernel functions of one instruction set, and the cosines and sines
// that the reference waves are made of, in the same set's lanes.
struct PhasorKernel {
  AccumulateWindowSums accumulateWindowSums;
  FinishPhasors finishPhasors;
  math::CosinesAndSinesFunction cosinesAndSines;
  CyclePeriodsOfAngles cyclePeriodsOfAngles;
  TrendStatesOfAngles trendStatesOfAngles;
};

// Each set's entry points. The baseline runs on every processor of the
// target: two doubles a vector (SSE2 on x86, NEON on AArch64), or plain
// scalar code. The AVX2 set (four doubles a vector) exists on x86 targets
// only, and is called only where the processor and the system support it;
// so does the AVX-512 set below.
namespace baseline {
void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums);
void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block);
void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output);
void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output);
}  // namespace baseline
namespace avx2 {
void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums);
void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block);
void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output);
void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output);
// Leaves the upper halves of the vector registers clean, so that the SSE
// code that follows pays no penalty for AVX state that the host left dirty.
void ClearUpperVectorState();
}  // namespace avx2
// The AVX-512 set: eight doubles a vector (F, DQ and VL), x86 targets only.
namespace avx512 {
void AccumulateWindowSums(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                          const double *cosine, const double *negatedSine, WindowSums &sums);
void FinishPhasors(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                   PhasorBlock &block);
void CyclePeriodsOfAngles(const double *angles, double previousAngle, int32_t windows, CyclePeriodCarry &carry,
                          float *output);
void TrendStatesOfAngles(const double *angles, double previousAngle, int32_t windows, float *output);
}  // namespace avx512

// The processor has AVX2 and the operating system saves its registers.
bool Avx2Usable();

// The processor has AVX-512 F, DQ and VL (and AVX2), and the operating
// system saves the 512-bit registers, their upper sixteen and the mask
// registers (XCR0 bits 5, 6 and 7 besides the SSE and AVX bits).
bool Avx512Usable();

// The processor runs 512-bit operations as two halves, so that the AVX-512
// kernel does the AVX2 kernel's work in the same time at best: AMD's parts
// with a 256-bit datapath (AmdSplitsWideOperations). Fastest keeps the AVX2
// kernel there. Intel's parts are taken as full width: their 512-bit adds run
// on the fused ports 0 and 1, and on port 5 where a part has its second
// 512-bit unit; which parts lack it is not told by CPUID.
bool Avx512IsSplit();

// AMD's rule from what CPUID tells: the performance-optimisation leaf
// 0x8000001A's EAX bit 2 (FP256) says that the floating-point datapath is 256
// bits wide (Zen 4 sets it, and so do Zen 5's mobile parts; Zen 5's desktop
// and server parts clear it, and read 0x2: bit 1, MOVU). Where a hypervisor
// hides the leaf (`highestExtendedLeaf`, from leaf 0x80000000, below it) or
// passes it on as zeros, the family decides: 19h (Zen 4) is split, Zen 5's 1Ah
// is not.
bool AmdSplitsWideOperations(unsigned highestExtendedLeaf, unsigned optimisationEax, unsigned family);

// The kernel of `set` for a call that sums `positions` window positions in
// all. Avx2 and Avx512 must be usable when asked for by name.
const PhasorKernel &SelectPhasorKernel(InstructionSet set, int64_t positions);

}  // namespace quorvane

#endif
