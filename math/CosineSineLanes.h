// The cosine's and sine's fast path over a vector of lanes, compiled once per
// instruction set (math/LaneOperations.h: GCC vector types, in the namespace
// of the set compiled for, so that the linker never merges one set's copy into
// another's).
//
// Each lane performs, on its own argument, the very operations of the scalar
// fast path in CosineSine.cpp (ReduceFast and FinishFast), in the same order
// and each rounded to double, and nothing else:
//   k = round(256 x / pi) by the same shift, r = rh + rl by the same TwoSum
//   and FastTwoSum over the three parts of pi/256, the same two polynomials
//   cr and sr in u = rh^2;
//   A and B from the same double-double table (sin k pi/256 at row k,
//   cos k pi/256 at row k + 128), the cosine's B the exact negation of the
//   sine's row as in the scalar code;
//   p + pe = Bh rh by the same Dekker product, hi + e = Ah + p by TwoSum,
//   the same sum for lo, result = hi + lo, and the same Ziv test: the result
//   stands when hi + (lo + b) and hi + (lo - b) are the same double, b =
//   2^-64 (|Ah| + |p|).
// IEEE operations on equal operands give equal results, so every lane's hi,
// lo and rounding verdict are the scalar path's for the same argument, bit
// for bit, whatever the lane count (the error bound and why it makes the
// result correctly rounded: CosineSine.cpp). Only the absolute values in the
// scale |Ah| + |p| are taken by clearing the sign bit where the scalar code
// negates the negative ones; the two differ at most in the sign of a zero,
// and give the same positive sum, as Ah and p are never both zero: the
// table's A is zero only at the function's zeros (k a multiple of 128),
// where B is +-1 and p = +-rh, and rh is not zero there (k = 0 leaves rh =
// x >= 2^-27, and no double lies within 2^-54 of pi/2, pi, 3pi/2 or 2pi:
// CosineSine.cpp).
// A lane that fails the test goes, like the scalar CosineAndSine, to
// CosineAccurate or SineAccurate (about one argument in a thousand), each
// function on its own. So does every lane outside the fast path's range
// [2^-27, 7]: zeros, tiny and negative arguments, those above 7, infinities
// and NaN, which the accurate functions settle as Cosine and Sine do. Those
// lanes are first clamped into the range, so that their table rows exist;
// what they compute is thrown away.
#ifndef QUORVANE_MATH_COSINE_SINE_LANES_H
#define QUORVANE_MATH_COSINE_SINE_LANES_H

#include <cstdint>
#include <cstring>

#include "math/CorrectlyRoundedMath.h"
#include "math/CosineSineTable.h"
#include "math/LaneOperations.h"
#include "math/MathInternals.h"

// In the instruction set's namespace (math/LaneOperations.h), with the
// scalar functions, tables and bounds of quorvane::math at hand.
namespace quorvane::QUORVANE_LANE_SET {
using namespace quorvane::math;

// What both functions share of one vector of arguments: x = k pi/256 + rh
// + rl, rh split in halves for the Dekker products, the polynomials cr, sr.
template <int Lanes>
struct CosineSineReduced {
  typename LaneTypes<Lanes>::Doubles rh, rhHigh, rhLow, rl, cr, sr;
};

// One function of one vector, FinishFast as it stands in CosineSine.cpp:
// ah + al and bh + bl are the double-doubles A and B; `settled` is all ones
// in the lanes whose `result` passes the rounding test.
template <int Lanes>
__attribute__((always_inline)) inline void FinishCosineSineLanes(
    const CosineSineReduced<Lanes> &f, typename LaneTypes<Lanes>::Doubles ah, typename LaneTypes<Lanes>::Doubles al,
    typename LaneTypes<Lanes>::Doubles bh, typename LaneTypes<Lanes>::Doubles bl,
    typename LaneTypes<Lanes>::Doubles &result, typename LaneTypes<Lanes>::Bits &settled) {
  typedef typename LaneTypes<Lanes>::Doubles Doubles;
  typedef typename LaneTypes<Lanes>::Bits Bits;
  constexpr int64_t kSignBit = INT64_MIN;
  Doubles p, pe, hi, e;
  LaneTwoProduct(bh, f.rh, f.rhHigh, f.rhLow, p, pe);
  LaneTwoSum(ah, p, hi, e);
  const Doubles lo = e + (pe + (al + (bl * f.rh + (ah * f.cr + bh * (f.rl + f.sr)))));
  const Doubles scale = reinterpret_cast<Doubles>(reinterpret_cast<Bits>(ah) & ~kSignBit) +
                        reinterpret_cast<Doubles>(reinterpret_cast<Bits>(p) & ~kSignBit);
  const Doubles bound = scale * kCosineSineFastBound;
  result = hi + lo;
  settled = reinterpret_cast<Bits>(hi + (lo + bound) == hi + (lo - bound));
}

// The fast path for Groups vectors of Lanes arguments at x, interleaved step
// by step. Reads all of x before it writes `cosine` and `sine`, so that x
// may be either of them. Returns a mask with bit g * Lanes + k set for each
// lane whose cosine is not settled, and the same for the sine in
// `unsettledSine`; when either has a bit set, the arguments are copied to
// savedX for the accurate path.
template <int Lanes, int Groups>
__attribute__((always_inline)) inline unsigned CosineSineFastLanes(const double *x, double *cosine, double *sine,
                                                                   double *savedX, unsigned &unsettledSine) {
  typedef typename LaneTypes<Lanes>::Doubles Doubles;
  typedef typename LaneTypes<Lanes>::Bits Bits;
  constexpr double kShift = 0x1.8p52;
  constexpr int64_t kShiftBits = INT64_C(0x4338000000000000);
  // Row k + 128 of the table, 16 bytes a row: cos k pi/256.
  constexpr int64_t kCosineRows = 128 * 16;
  constexpr int G = Groups;
  const Doubles lowest = Doubles{} + 0x1p-27;
  const Doubles highest = Doubles{} + 7.0;

  Doubles xs[G];
  Bits inRange[G], offset[G];
  Doubles rh[G], rl[G], cr[G], sr[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) std::memcpy(&xs[g], x + g * Lanes, sizeof xs[g]);
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    inRange[g] = reinterpret_cast<Bits>(xs[g] >= lowest) & reinterpret_cast<Bits>(xs[g] <= highest);
    // In range: x itself. NaN: the lowest (LaneMax gives its second operand).
    const Doubles xc = LaneMin(LaneMax(xs[g], lowest), highest);
    const Doubles shifted = xc * k256OverPi + kShift;
    const Doubles kd = shifted - kShift;
    offset[g] = (reinterpret_cast<Bits>(shifted) - kShiftBits) << 4;
    Doubles s, e;
    LaneTwoSum(xc - kd * kPiOver256[0], -(kd * kPiOver256[1]), s, e);
    LaneFastTwoSum(s, e - kd * kPiOver256[2], rh[g], rl[g]);
    const Doubles u = rh[g] * rh[g];
    cr[g] = u * (-0.5 + u * ((1.0 / 24.0) + u * (-1.0 / 720.0)));
    sr[g] = (rh[g] * u) * ((-1.0 / 6.0) + u * ((1.0 / 120.0) + u * (-1.0 / 5040.0)));
  }
  unsigned unsettledCosine = 0;
  unsettledSine = 0;
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    Doubles sh, sl, ch, cl;
    TablePairs<Lanes>(kSinePiOver256, offset[g], sh, sl);
    TablePairs<Lanes>(kSinePiOver256, offset[g] + kCosineRows, ch, cl);
    Doubles rHigh, rLow;
    LaneSplit(rh[g], rHigh, rLow);
    const Doubles minusSh = -sh, minusSl = -sl;
    const CosineSineReduced<Lanes> reduced = {rh[g], rHigh, rLow, rl[g], cr[g], sr[g]};
    Doubles c, s;
    Bits cosineSettled, sineSettled;
    FinishCosineSineLanes<Lanes>(reduced, ch, cl, minusSh, minusSl, c, cosineSettled);
    FinishCosineSineLanes<Lanes>(reduced, sh, sl, ch, cl, s, sineSettled);
    cosineSettled &= inRange[g];
    sineSettled &= inRange[g];
    std::memcpy(cosine + g * Lanes, &c, sizeof c);
    std::memcpy(sine + g * Lanes, &s, sizeof s);
    unsettledCosine |= UnsetLanes<Lanes>(cosineSettled) << (g * Lanes);
    unsettledSine |= UnsetLanes<Lanes>(sineSettled) << (g * Lanes);
  }
  if ((unsettledCosine | unsettledSine) != 0) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) std::memcpy(savedX + g * Lanes, &xs[g], sizeof xs[g]);
  }
  return unsettledCosine;
}

// The lanes of one block that the fast path left unsettled, by the accurate
// path.
inline void SettleCosinesAndSines(const double *savedX, unsigned unsettledCosine, unsigned unsettledSine,
                                  double *cosine, double *sine) {
  for (int k = 0; (unsettledCosine | unsettledSine) != 0; ++k, unsettledCosine >>= 1, unsettledSine >>= 1) {
    if (unsettledCosine & 1u) cosine[k] = CosineAccurate(savedX[k]);
    if (unsettledSine & 1u) sine[k] = SineAccurate(savedX[k]);
  }
}

// cosine[i] = Cosine(x[i]) and sine[i] = Sine(x[i]) for 0 <= i < n: Groups
// vectors of Lanes at a time, then single vectors, the rest through the
// scalar CosineAndSine.
template <int Lanes, int Groups>
inline void CosinesAndSinesInLanes(const double *x, double *cosine, double *sine, int32_t n) {
  constexpr int kBlock = Lanes * Groups;
  int32_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    double xs[kBlock];  // x may be cosine or sine
    unsigned unsettledSine;
    const unsigned unsettledCosine = CosineSineFastLanes<Lanes, Groups>(x + i, cosine + i, sine + i, xs, unsettledSine);
    SettleCosinesAndSines(xs, unsettledCosine, unsettledSine, cosine + i, sine + i);
  }
  if constexpr (Groups > 1) {
    for (; i + Lanes <= n; i += Lanes) {
      double xs[Lanes];
      unsigned unsettledSine;
      const unsigned unsettledCosine = CosineSineFastLanes<Lanes, 1>(x + i, cosine + i, sine + i, xs, unsettledSine);
      SettleCosinesAndSines(xs, unsettledCosine, unsettledSine, cosine + i, sine + i);
    }
  }
  for (; i < n; ++i) {
    const double xi = x[i];
    CosineAndSine(xi, cosine[i], sine[i]);
  }
}

}  // namespace quorvane::QUORVANE_LANE_SET

#endif
