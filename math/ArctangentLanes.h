// The arctangent's fast path over a vector of lanes (GCC vector types, which
// the compiler maps onto SSE2, AVX2, AVX-512 or NEON, or onto scalar code for one
// lane), compiled once per instruction set. Every lane performs the same
// IEEE double operations in the same order, whatever the lane count, so the
// one-lane build used by Arctangent() and the vector builds agree bit for
// bit even before the rounding test makes both correctly rounded.
//
// Everything here lies in the namespace of the instruction set it is
// compiled for: the translation units compile it with different instruction
// sets, and the linker must never merge them (the lane types and operations
// it uses: math/LaneOperations.h).
//
// The method, for a = |x|, u = min(a, 1), v = max(a, 1) (so u/v is a or
// 1/a, in [0, 1]):
//   c = i/256 with i = round(256 u/v), and t = (u - c v) / (v + c u);
//   a <= 1: atan(a) = atan(c) + atan(t);
//   a > 1:  atan(a) = pi/2 - atan(c) - atan(t), computed as its negation
//           (atan(c) - pi/2) + atan(t), whose magnitude gets the sign of x.
// |t| <= 2^-9 + 2^-54 (the quotient u/v is rounded once). One of u and v is
// 1, the other a; c has at most 9 significant bits, so with ah = a with the
// low 9 bits of its significand cleared and al = a - ah, c ah and c al are
// exact doubles and c a is their exact sum. The numerator's leading part
// u - max(c, c ah) is exact (Sterbenz: c/2 <= a <= 2c, or 1/2 <= c ah <= 2,
// or c == 0); the denominator is ws = v + c u rounded (relative error below
// 2^-52), and dh + dl its exact value with dh = ws cut to 26 bits. The
// quotient qh = n1 / ws cut to 26 bits makes qh dh exact and n1 - qh dh exact;
// tl = (n1 - qh dh - nl - qh dl) / ws then carries the rest, below 2^-25.9 |t|
// in the small lanes (below 2^-42 / a in the large ones, where nl = c al can
// dominate), to a relative error below 1.5 * 2^-51 plus 1.5 * 2^-78 |qh|.
// atan(t) - t = t^3 (-1/3 + t^2/5 - t^4/7) + ..., with the double-double
// table holding atan(c) and atan(c) - pi/2.
//
// Error bound, for 2^-27 <= a <= 2^53, relative to |t| and then to atan(a)
// (|t| <= (1 + 2^-19) atan(a) in the small lanes, |t| <= 2^-8.6 atan(a) in
// the large ones):
//   th = RN(qh + tl) is t (1 + d) with |d| <= 2^-53 + 2^-76; t2 = th th is
//   within 1.5 * 2^-52 relative; Horner's poly = t2 (C3 + t2 (C5 + t2 C7))
//   within 2.75 * 2^-52 (t2, the rounding of C3 = RN(-1/3) and of the sum
//   with it, the last product), |poly| <= 2^-19.58; th * poly rounded is
//   within 3.75 * 2^-52 of t p(t): 2^-69.68 |t|. The series left out
//   (t^9/9 and beyond): 2^-75.17 |t|. tl: 2^-76.8 |t| in the small lanes,
//   2^-85 absolute in the large ones. The three roundings in lo, the largest
//   where th * poly joins: 2^-72.5 |t|. The table pair and the exact
//   FastTwoSum: below 2^-103 of the result. In all: below 1.18 * 2^-69.68 =
//   2^-69.44 of atan(a).
// The rounding test (Ziv): with s + lo the pair and b = RN(2^-68 s), the
// exact value lies in [s + RN(lo - b), s + RN(lo + b)] (the roundings of
// lo +- b cost at most 2^-53 (|lo| + |b|), below 2^-72.5 |t| + 2^-121 |s|,
// well inside the margin 2^-68 - 2^-69.44); if both ends round to the same
// double, so does the exact value, and that double is the result. A lane
// that fails goes to ArctangentAccurate (about one lane in 20,000 for random
// arguments). The MPFR oracle measures the largest error it meets (about
// 2^-71.6).
// Outside [2^-27, 2^53] the same steps stay exact or far inside the bound:
// below 2^-27, c = 0, s + lo is qh + (a - qh) + RN(a poly) with |a poly| <
// 2^-54 a / 3 and both ends round to a, the correctly rounded atan(a) (see
// ArctangentAccurate), subnormals and zeros included (t2, b and the
// polynomial underflow to zero); above 2^53, c = 0 and the result is pi/2 -
// 1/a with an absolute error far below 2^-100, which rounds to the double
// nearest pi/2 with a wide margin. Infinities and NaN give a NaN (through
// 0 * inf or a - ah) and fail the test.
#ifndef QUORVANE_MATH_ARCTANGENT_LANES_H
#define QUORVANE_MATH_ARCTANGENT_LANES_H

#include <cstdint>
#include <cstring>

#include "math/ArctangentTable.h"
#include "math/LaneOperations.h"
#include "math/MathInternals.h"

// In the instruction set's namespace (math/LaneOperations.h), with the
// scalar functions, tables and bounds of quorvane::math at hand.
namespace quorvane::QUORVANE_LANE_SET {
using namespace quorvane::math;

// The fast path for Groups vectors of Lanes arguments at x (independent
// chains, interleaved step by step so that the processor overlaps them).
// Reads all of x before it writes `result`, so the two may be the same
// array. Returns a mask with bit g * Lanes + k set for each lane whose result
// is not settled: those need ArctangentAccurate, and when there are any, the
// arguments are copied to savedX (if given) for it. hiOut and loOut, if
// given, receive the unrounded pair for |x|.
template <int Lanes, int Groups>
__attribute__((always_inline)) inline unsigned ArctangentFastLanes(const double *x, double *result,
                                                                   double *savedX = nullptr, double *hiOut = nullptr,
                                                                   double *loOut = nullptr) {
  typedef typename LaneTypes<Lanes>::Doubles Doubles;
  typedef typename LaneTypes<Lanes>::Bits Bits;
  constexpr int64_t kSignBit = INT64_MIN;
  // y + kShift rounds y in [0, 1] to a multiple of 2^-8 (the spacing of the
  // doubles near 1.5 * 2^44); the large lanes add 257/256 more, which moves
  // the row by 257 and leaves c = sum - shift as it is.
  constexpr double kShift = 0x1.8p44;
  constexpr double kShiftLarge = 0x1.8p44 + 257.0 / 256.0;
  constexpr int64_t kShiftBits = INT64_C(0x42b8000000000000);
  // Clear the low 9 or 27 bits of a significand.
  constexpr int64_t kTrim9 = ~INT64_C(0x1ff);
  constexpr int64_t kTrim27 = ~INT64_C(0x7ffffff);
  constexpr int G = Groups;
  const Doubles one = Doubles{} + 1.0;

  Doubles xs[G], a[G], u[G], v[G], c[G];
  Bits large[G], offset[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) std::memcpy(&xs[g], x + g * Lanes, sizeof xs[g]);
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    a[g] = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(xs[g]) & ~kSignBit);
    // u = min(a, 1), v = max(a, 1); both 1 when a is NaN, so that the row
    // below stays in the table (the NaN reaches the result through a - ah).
    u[g] = LaneMin(a[g], one);
    v[g] = LaneMax(a[g], one);
    large[g] = reinterpret_cast<Bits>(a[g] > one);
    // y = a or 1/a, in [0, 1].
    const Doubles y = u[g] / v[g];
    const Doubles shift = large[g] ? kShiftLarge : kShift;
    const Doubles shifted = y + shift;
    c[g] = shifted - shift;
    offset[g] = (reinterpret_cast<Bits>(shifted) - kShiftBits) << 4;
  }
  // t = (u - c v) / (v + c u). One of u and v is 1, the other a. c has at
  // most 9 significant bits, so with a split into ah (a with the low 9 bits
  // of its significand cleared) and al = a - ah, P = c ah and Q = c al are
  // exact, and c u = min(c, P) + (Q in the small lanes), c v = max(c, P) +
  // (Q in the large lanes). Numerator n1 - nl, n1 = u - max(c, P) exact;
  // denominator ws = v + c u rounded, dh = ws cut to 26 significant bits so
  // that q dh below is an exact pair, dl = ((v - dh) + min(c, P)) + Qs (the
  // sum in parentheses exact).
  Doubles n1[G], nl[G], ws[G], dh[G], dl[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    const Doubles ah = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(a[g]) & kTrim9);
    const Doubles p = c[g] * ah;
    const Doubles qa = c[g] * (a[g] - ah);
    const Doubles cv = LaneMax(c[g], p);
    const Doubles cu = LaneMin(c[g], p);
    const Doubles qs = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(qa) & ~large[g]);
    n1[g] = u[g] - cv;
    nl[g] = qa - qs;  // subtracted: Q in the large lanes, 0 in the small
    ws[g] = (v[g] + cu) + qs;
    dh[g] = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(ws[g]) & kTrim27);
    dl[g] = ((v[g] - dh[g]) + cu) + qs;
  }
  // t = qh + tl: qh is n1 / ws cut to 26 bits, so that qh dh is exact and
  // n1 - qh dh too (Sterbenz); the rest (n1 - qh dh - nl - qh dl) / (dh + dl)
  // is below 2^-25 |t| and needs only a few correct bits: dividing it by ws
  // instead of dh + dl is close enough.
  Doubles q[G], tl[G], th[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    const Doubles inverse = 1.0 / ws[g];
    q[g] = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(n1[g] * inverse) & kTrim27);
    const Doubles remainder = n1[g] - q[g] * dh[g];
    tl[g] = ((remainder - nl[g]) - q[g] * dl[g]) * inverse;
    th[g] = q[g] + tl[g];
  }
  // atan(t) - t = th * poly, poly = t^2 (-1/3 + t^2 (1/5 - t^2 / 7)).
  Doubles poly[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    const Doubles t2 = th[g] * th[g];
    poly[g] = t2 * ((-1.0 / 3.0) + t2 * ((1.0 / 5.0) + t2 * (-1.0 / 7.0)));
  }
  unsigned unsettled = 0;
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    Doubles baseHi, baseLo;
    TablePairs<Lanes>(kArctangentFastBase, offset[g], baseHi, baseLo);
    Doubles s, e;
    LaneFastTwoSum(baseHi, q[g], s, e);
    const Doubles lo = (e + (baseLo + tl[g])) + th[g] * poly[g];
    const Doubles bound = s * kArctangentFastBound;
    const Doubles upper = s + (lo + bound);
    const Bits settled = reinterpret_cast<Bits>(upper == (s + (lo - bound)));
    // The large lanes hold -atan(|x|): the magnitude, with the sign of x.
    const Bits rounded = (reinterpret_cast<Bits>(upper) & ~kSignBit) | (reinterpret_cast<Bits>(xs[g]) & kSignBit);
    std::memcpy(result + g * Lanes, &rounded, sizeof rounded);
    if (hiOut != nullptr) {
      for (int k = 0; k < Lanes; ++k) {
        hiOut[g * Lanes + k] = s[k] < 0.0 ? -s[k] : s[k];
        loOut[g * Lanes + k] = s[k] < 0.0 ? -lo[k] : lo[k];
      }
    }
    unsettled |= UnsetLanes<Lanes>(settled) << (g * Lanes);
  }
  if (unsettled != 0 && savedX != nullptr) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) std::memcpy(savedX + g * Lanes, &xs[g], sizeof xs[g]);
  }
  return unsettled;
}

// result[i] = Arctangent(x[i]) for 0 <= i < n: Groups vectors of Lanes at a
// time, then single vectors, the rest one lane at a time.
template <int Lanes, int Groups>
inline void ArctangentsInLanes(const double *x, double *result, int32_t n) {
  constexpr int kBlock = Lanes * Groups;
  int32_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    double xs[kBlock];  // x and result may be the same array
    unsigned unsettled = ArctangentFastLanes<Lanes, Groups>(x + i, result + i, xs);
    for (int k = 0; unsettled != 0; ++k, unsettled >>= 1) {
      if (unsettled & 1u) result[i + k] = ArctangentAccurate(xs[k]);
    }
  }
  if constexpr (Groups > 1) {
    for (; i + Lanes <= n; i += Lanes) {
      double xs[Lanes];
      unsigned unsettled = ArctangentFastLanes<Lanes, 1>(x + i, result + i, xs);
      for (int k = 0; unsettled != 0; ++k, unsettled >>= 1) {
        if (unsettled & 1u) result[i + k] = ArctangentAccurate(xs[k]);
      }
    }
  }
  for (; i < n; ++i) {
    const double xi = x[i];
    if (ArctangentFastLanes<1, 1>(&xi, result + i) != 0) result[i] = ArctangentAccurate(xi);
  }
}

}  // namespace quorvane::QUORVANE_LANE_SET

#endif
