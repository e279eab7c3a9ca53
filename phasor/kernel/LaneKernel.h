// The body of the phasor kernel, compiled once per instruction set (see
// baseline/, avx2/ and avx512/ beside this file): the window sums, the phasors made
// from them, and their raw angles. Consecutive windows sit in the lanes of a vector:
// at window position p, the windows ending at i, i+1, ... read samples
// i-p+1, i-p+2, ..., which lie side by side in memory. Each lane works on its
// own window only, with the same operations in the same order as the plain
// one-window loop, so that every lane rounds exactly as that loop does.
// Nothing is reassociated, and nothing is fused.
//
// Everything here lies in the namespace of the instruction set the including
// file is compiled for (math/LaneOperations.h): the translation units compile
// it with different instruction sets, and the linker must never merge them.
#ifndef QUORVANE_PHASOR_KERNEL_LANE_KERNEL_H
#define QUORVANE_PHASOR_KERNEL_LANE_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/LaneOperations.h"
#include "phasor/PhasorConstants.h"
#include "phasor/kernel/PhasorKernel.h"

#if defined(__SSE2__)
#  include <immintrin.h>
#endif

namespace quorvane::QUORVANE_LANE_SET {

// LaneTypes, GCC's vector types (math/LaneOperations.h), which the compiler
// maps onto the target's vector unit; one lane serves the windows left over at
// the end of a block.

// Lanes consecutive floats from `samples`, widened exactly to doubles. The
// generic conversion compiles to a split and a detour through memory on x86,
// hence the instructions made for it there.
template <int Lanes>
inline typename LaneTypes<Lanes>::Doubles LoadWidened(const float *samples) {
#if defined(__AVX512F__)
  if constexpr (Lanes == 8) return _mm512_cvtps_pd(_mm256_loadu_ps(samples));
#endif
#if defined(__AVX__)
  if constexpr (Lanes == 4) return _mm256_cvtps_pd(_mm_loadu_ps(samples));
#endif
#if defined(__SSE2__)
  if constexpr (Lanes == 2) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(samples))));
  }
#endif
  typename LaneTypes<Lanes>::Floats narrow;
  std::memcpy(&narrow, samples, sizeof narrow);
  return __builtin_convertvector(narrow, typename LaneTypes<Lanes>::Doubles);
}

// The `count` samples from `samples` on, widened once, so that the sums'
// inner loop reads doubles: every sample serves up to kWaveChunk positions.
template <int Lanes>
inline void WidenSamples(const float *samples, int32_t count, double *widened) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  int32_t i = 0;
  for (; i + Lanes <= count; i += Lanes) {
    const Doubles x = LoadWidened<Lanes>(samples + i);
    std::memcpy(widened + i, &x, sizeof x);
  }
  for (; i < count; ++i) widened[i] = static_cast<double>(samples[i]);
}

// The sums of the Lanes * Groups consecutive windows from window j on, over
// the chunk's `length` positions. start[j - q] is position q of window j.
// FromZero: the chunk is the first (firstPosition 1), and sets the sums from
// 0.0 instead of reading them (two forms, so that neither tests it per window).
// The loops over the groups are unrolled whole, so that every sum stays in a
// register: GCC keeps seven groups in memory otherwise.
template <int Lanes, int Groups, bool FromZero>
inline void AccumulateWindowGroups(const double *start, int32_t j, int32_t length, const double *cosine,
                                   const double *negatedSine, WindowSums &sums) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  Doubles sx[Groups], sxx[Groups], sxc[Groups], sxs[Groups];
  _Pragma("GCC unroll 8") for (int g = 0; g < Groups; ++g) {
    if constexpr (FromZero) {
      sx[g] = sxx[g] = sxc[g] = sxs[g] = Doubles{};
      continue;
    }
    const size_t at = static_cast<size_t>(j + g * Lanes);
    std::memcpy(&sx[g], &sums.sx[at], sizeof(Doubles));
    std::memcpy(&sxx[g], &sums.sxx[at], sizeof(Doubles));
    std::memcpy(&sxc[g], &sums.sxCosine[at], sizeof(Doubles));
    std::memcpy(&sxs[g], &sums.sxNegatedSine[at], sizeof(Doubles));
  }
  const double *samples = start + j;
  for (int32_t q = 0; q < length; ++q, --samples) {
    const double c = cosine[q];
    const double s = negatedSine[q];
    _Pragma("GCC unroll 8") for (int g = 0; g < Groups; ++g) {
      Doubles x;
      std::memcpy(&x, samples + g * Lanes, sizeof x);
      sx[g] += x;
      sxx[g] += x * x;
      sxc[g] += x * c;
      sxs[g] += x * s;
    }
  }
  _Pragma("GCC unroll 8") for (int g = 0; g < Groups; ++g) {
    const size_t at = static_cast<size_t>(j + g * Lanes);
    std::memcpy(&sums.sx[at], &sx[g], sizeof(Doubles));
    std::memcpy(&sums.sxx[at], &sxx[g], sizeof(Doubles));
    std::memcpy(&sums.sxCosine[at], &sxc[g], sizeof(Doubles));
    std::memcpy(&sums.sxNegatedSine[at], &sxs[g], sizeof(Doubles));
  }
}

// The `vectors` (fewer than Most + 1) vectors of windows from window j on,
// in one pass of that many groups: the windows that a block's whole passes
// of Groups leave over.
template <int Lanes, int Most, bool FromZero>
inline void AccumulateRemainingGroups(const double *start, int32_t j, int32_t vectors, int32_t length,
                                      const double *cosine, const double *negatedSine, WindowSums &sums) {
  if constexpr (Most >= 1) {
    if (vectors == Most) {
      AccumulateWindowGroups<Lanes, Most, FromZero>(start, j, length, cosine, negatedSine, sums);
    } else {
      AccumulateRemainingGroups<Lanes, Most - 1, FromZero>(start, j, vectors, length, cosine, negatedSine, sums);
    }
  }
}

// Lanes: doubles a vector; Groups: vectors of windows kept in registers.
template <int Lanes, int Groups, bool FromZero>
void AccumulateChunkInLanes(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                            const double *cosine, const double *negatedSine, WindowSums &sums) {
  // The chunk reads the samples from the oldest position of the first window
  // to the newest position of the last one.
  double widened[kWindowBlock + kWaveChunk - 1];
  const std::ptrdiff_t newestRead = static_cast<std::ptrdiff_t>(newest) - (firstPosition - 1);
  WidenSamples<Lanes>(input + (newestRead - (length - 1)), windows + length - 1, widened);
  // The sample at firstPosition of window j (the window ending at newest + j)
  // is start[j]; position firstPosition + q of it is start[j - q].
  const double *const start = widened + (length - 1);

  // Whole passes of Groups vectors, then one pass of the vectors left: a
  // window summed in a lane costs an eighth (AVX-512), a quarter (AVX2) or a
  // half of one summed alone.
  int32_t j = 0;
  for (; j + Lanes * Groups <= windows; j += Lanes * Groups) {
    AccumulateWindowGroups<Lanes, Groups, FromZero>(start, j, length, cosine, negatedSine, sums);
  }
  const int32_t vectors = (windows - j) / Lanes;
  AccumulateRemainingGroups<Lanes, Groups - 1, FromZero>(start, j, vectors, length, cosine, negatedSine, sums);
  j += vectors * Lanes;

  // The windows left over, one at a time, in the same order. Plain doubles
  // here rather than the one-lane vectors that FinishInLanes uses: GCC keeps
  // those in memory, which costs more in this loop, run once per position.
  for (; j < windows; ++j) {
    const size_t at = static_cast<size_t>(j);
    double sx = 0.0, sxx = 0.0, sxc = 0.0, sxs = 0.0;
    if constexpr (!FromZero) {
      sx = sums.sx[at], sxx = sums.sxx[at], sxc = sums.sxCosine[at], sxs = sums.sxNegatedSine[at];
    }
    const double *samples = start + j;
    for (int32_t q = 0; q < length; ++q, --samples) {
      const double x = *samples;
      sx += x;
      sxx += x * x;
      sxc += x * cosine[q];
      sxs += x * negatedSine[q];
    }
    sums.sx[at] = sx;
    sums.sxx[at] = sxx;
    sums.sxCosine[at] = sxc;
    sums.sxNegatedSine[at] = sxs;
  }
}

template <int Lanes, int Groups>
void AccumulateInLanes(const float *input, int32_t newest, int32_t windows, int32_t firstPosition, int32_t length,
                       const double *cosine, const double *negatedSine, WindowSums &sums) {
  if (firstPosition == 1) {
    AccumulateChunkInLanes<Lanes, Groups, true>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                                sums);
  } else {
    AccumulateChunkInLanes<Lanes, Groups, false>(input, newest, windows, firstPosition, length, cosine, negatedSine,
                                                 sums);
  }
}

// The correctly rounded square root of each lane.
template <int Lanes>
inline typename LaneTypes<Lanes>::Doubles SquareRoot(typename LaneTypes<Lanes>::Doubles x) {
#if defined(__AVX512F__)
  if constexpr (Lanes == 8) return _mm512_sqrt_pd(x);
#endif
#if defined(__AVX__)
  if constexpr (Lanes == 4) return _mm256_sqrt_pd(x);
#endif
#if defined(__SSE2__)
  if constexpr (Lanes == 2) return _mm_sqrt_pd(x);
#endif
  for (int lane = 0; lane < Lanes; ++lane) x[lane] = __builtin_sqrt(x[lane]);
  return x;
}

// The Pearson correlation coefficient of each lane's window with one
// reference wave: (n Sxy - Sx Sy) / sqrt(VarY VarX), with VarX = n Sxx - Sx Sx
// and VarY = n Syy - Sy Sy, one square root of the product. A window without
// variance (all samples equal, or a NaN or infinite sample, which makes VarX
// NaN) or a wave without variance has no defined correlation: exactly 0.
template <typename Doubles>
inline Doubles Coefficient(double windowLength, Doubles sx, Doubles varianceX, Doubles sxy, double sy, double varianceY,
                           Doubles root) {
  const Doubles zero = {};
  if (!(varianceY > 0.0)) return zero;
  const Doubles coefficient = (windowLength * sxy - sx * sy) / root;
  return varianceX > 0.0 ? coefficient : zero;
}

template <int Lanes>
void FinishInLanes(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t first, int32_t end,
                   PhasorBlock &block) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  const double n = windowLength;
  const double varianceCosine = n * waves.cosineSquared - waves.cosine * waves.cosine;
  const double varianceNegatedSine = n * waves.negatedSineSquared - waves.negatedSine * waves.negatedSine;
  for (int32_t j = first; j + Lanes <= end; j += Lanes) {
    const size_t at = static_cast<size_t>(j);
    Doubles sx, sxx, sxc, sxs;
    std::memcpy(&sx, &sums.sx[at], sizeof sx);
    std::memcpy(&sxx, &sums.sxx[at], sizeof sxx);
    std::memcpy(&sxc, &sums.sxCosine[at], sizeof sxc);
    std::memcpy(&sxs, &sums.sxNegatedSine[at], sizeof sxs);
    const Doubles varianceX = n * sxx - sx * sx;
    // A window without variance takes the root of a negative or NaN number:
    // a NaN that the selection in Coefficient then drops.
    const Doubles real =
        Coefficient(n, sx, varianceX, sxc, waves.cosine, varianceCosine, SquareRoot<Lanes>(varianceCosine * varianceX));
    const Doubles imag = Coefficient(n, sx, varianceX, sxs, waves.negatedSine, varianceNegatedSine,
                                     SquareRoot<Lanes>(varianceNegatedSine * varianceX));
    // Where real is 0 the raw angle is 0 whatever imag is; the ratio there
    // (infinite or NaN) is replaced by 0, so that the arctangent of every
    // lane is of a number.
    const Doubles zero = {};
    const Doubles ratio = real == zero ? zero : imag / real;
    std::memcpy(&block.real[at], &real, sizeof real);
    std::memcpy(&block.ratio[at], &ratio, sizeof ratio);
  }
}

// The raw angle of each lane: 90 - atan(imag / real) in degrees, 180 lower
// for a negative real part, and exactly 0 where real is 0; the same
// operations as RawPhasorAngleFromRatio (tests/support/PhasorRules.h), lane
// by lane. Beside it the tests of the two rules that read the raw angle
// alone: RuleLimitsOf (phasor/PhasorAngle.h), lane by lane.
template <int Lanes>
void RawAnglesInLanes(const double *real, const double *arctangent, int32_t first, int32_t end, PhasorBlock &block) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  const Doubles zero = {};
  const Doubles upperBand = zero + 135.0, lowerBand = zero - 90.0;
  const Doubles never = zero + __builtin_nan("");
  for (int32_t j = first; j + Lanes <= end; j += Lanes) {
    const size_t at = static_cast<size_t>(j);
    Doubles r, a;
    std::memcpy(&r, &real[at], sizeof r);
    std::memcpy(&a, &arctangent[at], sizeof a);
    Doubles angle = 90.0 - a / kRadiansPerDegree;
    angle = r < zero ? angle - 180.0 : angle;
    angle = r == zero ? zero : angle;
    const Doubles wrapped = angle - 360.0;
    const Doubles holdBelow = angle > -135.0 ? upperBand : lowerBand;
    const Doubles wrapBelow = angle > 90.0 ? lowerBand : never;
    std::memcpy(&block.rawAngle[at], &angle, sizeof angle);
    std::memcpy(&block.wrappedAngle[at], &wrapped, sizeof wrapped);
    std::memcpy(&block.holdBelow[at], &holdBelow, sizeof holdBelow);
    std::memcpy(&block.wrapBelow[at], &wrapBelow, sizeof wrapBelow);
  }
}

// Arctangents of n doubles, correctly rounded, in this instruction set's lanes.
using ArctangentsFunction = void (*)(const double *x, double *result, int32_t n);

template <int Lanes, ArctangentsFunction Arctangents>
void FinishPhasorsInLanes(double windowLength, const WaveSums &waves, const WindowSums &sums, int32_t windows,
                          PhasorBlock &block) {
  const int32_t full = windows - windows % Lanes;
  FinishInLanes<Lanes>(windowLength, waves, sums, 0, full, block);
  FinishInLanes<1>(windowLength, waves, sums, full, windows, block);
  // The arctangents take the ratios' place: nothing reads a ratio after them.
  Arctangents(block.ratio, block.ratio, windows);
  RawAnglesInLanes<Lanes>(block.real, block.ratio, 0, full, block);
  RawAnglesInLanes<1>(block.real, block.ratio, full, windows, block);
}

}  // namespace quorvane::QUORVANE_LANE_SET

#endif
