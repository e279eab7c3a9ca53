// What every lane function in math/ (and the phasor kernel's body) builds
// on: GCC vector types of 1, 2, 4 and 8 doubles (which the compiler maps onto SSE2, AVX2, AVX-512 or NEON,
// or onto scalar code for one lane), the error-free sums and products of
// ExactArithmetic.h lane by lane, exact minima and maxima, and the mask of
// the lanes a test left unset.
//
// Everything here, and in the lane headers built on it, lies in the namespace
// of the instruction set the including file is compiled for
// (QUORVANE_LANE_SET: quorvane::avx512, quorvane::avx2 or quorvane::baseline),
// so that a profile names the set that ran, and the linker, which merges the
// copies of an inline function, merges only copies compiled with the same
// flags: never an AVX2 copy into code that runs on processors without AVX2.
// For the same reason the error-free operations are written here again rather
// than taken from math/ExactArithmetic.h; each is the same operations in the
// same order as its scalar namesake there, so a lane gives the scalar
// function's bits.
#ifndef QUORVANE_MATH_LANE_OPERATIONS_H
#define QUORVANE_MATH_LANE_OPERATIONS_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <immintrin.h>
#endif

#include "math/InstructionSet.h"

namespace quorvane::QUORVANE_LANE_SET {

// Doubles: Lanes doubles; Bits: their bit patterns, as masks; Floats: Lanes
// floats, as the phasor kernel reads its samples before widening them.
template <int Lanes>
struct LaneTypes;
template <>
struct LaneTypes<1> {
  typedef double Doubles __attribute__((vector_size(8)));
  typedef int64_t Bits __attribute__((vector_size(8)));
  typedef float Floats __attribute__((vector_size(4)));
};
template <>
struct LaneTypes<2> {
  typedef double Doubles __attribute__((vector_size(16)));
  typedef int64_t Bits __attribute__((vector_size(16)));
  typedef float Floats __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef int64_t Bits __attribute__((vector_size(32)));
  typedef float Floats __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<8> {
  typedef double Doubles __attribute__((vector_size(64)));
  typedef int64_t Bits __attribute__((vector_size(64)));
  typedef float Floats __attribute__((vector_size(32)));
};

// FastTwoSum, TwoSum, Split and TwoProduct of ExactArithmetic.h, lane by lane.
template <typename V>
__attribute__((always_inline)) inline void LaneFastTwoSum(V a, V b, V &s, V &e) {
  s = a + b;
  e = b - (s - a);
}
template <typename V>
__attribute__((always_inline)) inline void LaneTwoSum(V a, V b, V &s, V &e) {
  s = a + b;
  const V bVirtual = s - a;
  const V aVirtual = s - bVirtual;
  e = (a - aVirtual) + (b - bVirtual);
}
template <typename V>
__attribute__((always_inline)) inline void LaneSplit(V a, V &hi, V &lo) {
  const V t = 134217729.0 * a;
  hi = t - (t - a);
  lo = a - hi;
}
// p + e == a * b; the halves of b passed in, as callers multiply several a
// by one b.
template <typename V>
__attribute__((always_inline)) inline void LaneTwoProduct(V a, V b, V bh, V bl, V &p, V &e) {
  V ah, al;
  LaneSplit(a, ah, al);
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// (p < q) ? p : q and (p > q) ? p : q lane by lane, exactly: q wherever
// either is NaN. These are what MINPD and MAXPD compute, which the compiler
// does not always see in the vector conditional.
template <typename V>
__attribute__((always_inline)) inline V LaneMin(V p, V q) {
#if defined(__AVX512F__)
  if constexpr (sizeof(V) == 64)
    return reinterpret_cast<V>(_mm512_min_pd(reinterpret_cast<__m512d>(p), reinterpret_cast<__m512d>(q)));
#endif
#if defined(__AVX__)
  if constexpr (sizeof(V) == 32)
    return reinterpret_cast<V>(_mm256_min_pd(reinterpret_cast<__m256d>(p), reinterpret_cast<__m256d>(q)));
#endif
#if defined(__SSE2__)
  if constexpr (sizeof(V) == 16)
    return reinterpret_cast<V>(_mm_min_pd(reinterpret_cast<__m128d>(p), reinterpret_cast<__m128d>(q)));
#endif
  return (p < q) ? p : q;
}
template <typename V>
__attribute__((always_inline)) inline V LaneMax(V p, V q) {
#if defined(__AVX512F__)
  if constexpr (sizeof(V) == 64)
    return reinterpret_cast<V>(_mm512_max_pd(reinterpret_cast<__m512d>(p), reinterpret_cast<__m512d>(q)));
#endif
#if defined(__AVX__)
  if constexpr (sizeof(V) == 32)
    return reinterpret_cast<V>(_mm256_max_pd(reinterpret_cast<__m256d>(p), reinterpret_cast<__m256d>(q)));
#endif
#if defined(__SSE2__)
  if constexpr (sizeof(V) == 16)
    return reinterpret_cast<V>(_mm_max_pd(reinterpret_cast<__m128d>(p), reinterpret_cast<__m128d>(q)));
#endif
  return (p > q) ? p : q;
}

// The pairs (hi, lo) of a table of pairs at the byte offsets `offset` (16
// times the row) from `table`: one 16-byte load per lane, then unpacks.
template <int Lanes>
__attribute__((always_inline)) inline void TablePairs(const double (*table)[2],
                                                      const typename LaneTypes<Lanes>::Bits &offset,
                                                      typename LaneTypes<Lanes>::Doubles &hi,
                                                      typename LaneTypes<Lanes>::Doubles &lo) {
  typedef typename LaneTypes<2>::Doubles Pair;
  const char *base = reinterpret_cast<const char *>(table);
  Pair pairs[Lanes];
#pragma GCC unroll 8
  for (int k = 0; k < Lanes; ++k) std::memcpy(&pairs[k], base + offset[k], sizeof(Pair));
  if constexpr (Lanes == 1) {
    hi[0] = pairs[0][0];
    lo[0] = pairs[0][1];
  } else if constexpr (Lanes == 2) {
    hi = __builtin_shufflevector(pairs[0], pairs[1], 0, 2);
    lo = __builtin_shufflevector(pairs[0], pairs[1], 1, 3);
  } else {
#if defined(__AVX__)
    // Rows 0 and 2 in one register, 1 and 3 in another, then one unpack
    // each for the four hi and the four lo; eight rows the same way, in
    // four 128-bit quarters of a 512-bit register.
    const auto pairOf = [&pairs](int k) { return reinterpret_cast<__m128d>(pairs[k]); };
    const auto halves = [&pairOf](int k, int m) {
      return _mm256_insertf128_pd(_mm256_castpd128_pd256(pairOf(k)), pairOf(m), 1);
    };
    if constexpr (Lanes == 4) {
      const __m256d even = halves(0, 2), odd = halves(1, 3);
      hi = reinterpret_cast<typename LaneTypes<Lanes>::Doubles>(_mm256_unpacklo_pd(even, odd));
      lo = reinterpret_cast<typename LaneTypes<Lanes>::Doubles>(_mm256_unpackhi_pd(even, odd));
      return;
    }
#endif
#if defined(__AVX512F__)
    if constexpr (Lanes == 8) {
      const __m512d even = _mm512_insertf64x4(_mm512_castpd256_pd512(halves(0, 2)), halves(4, 6), 1);
      const __m512d odd = _mm512_insertf64x4(_mm512_castpd256_pd512(halves(1, 3)), halves(5, 7), 1);
      hi = reinterpret_cast<typename LaneTypes<Lanes>::Doubles>(_mm512_unpacklo_pd(even, odd));
      lo = reinterpret_cast<typename LaneTypes<Lanes>::Doubles>(_mm512_unpackhi_pd(even, odd));
      return;
    }
#endif
    for (int k = 0; k < Lanes; ++k) {
      hi[k] = pairs[k][0];
      lo[k] = pairs[k][1];
    }
  }
}

// Bit k set for each lane k whose mask lane is zero.
template <int Lanes>
__attribute__((always_inline)) inline unsigned UnsetLanes(const typename LaneTypes<Lanes>::Bits &mask) {
#if defined(__AVX512F__)
  if constexpr (Lanes == 8) return _mm512_cmpeq_epi64_mask(reinterpret_cast<__m512i>(mask), _mm512_setzero_si512());
#endif
#if defined(__AVX__)
  if constexpr (Lanes == 4) return ~static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask))) & 15u;
#endif
#if defined(__SSE2__)
  if constexpr (Lanes == 2) return ~static_cast<unsigned>(_mm_movemask_pd(reinterpret_cast<__m128d>(mask))) & 3u;
#endif
  if constexpr (Lanes == 1) {
    return mask[0] == 0 ? 1u : 0u;
  } else {
    int64_t lanes[Lanes];
    std::memcpy(lanes, &mask, sizeof lanes);
    unsigned unset = 0;
    for (int k = 0; k < Lanes; ++k) unset |= (lanes[k] == 0 ? 1u : 0u) << k;
    return unset;
  }
}

}  // namespace quorvane::QUORVANE_LANE_SET

#endif
