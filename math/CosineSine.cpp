// Cosine and sine for 0 <= x <= 7: a fast path in double and double-double
// arithmetic with a rounding test, and for the arguments it cannot settle
// (about one in a thousand) a path in triple-double, rounded once.
//
// The fast path. x = k pi/256 + r, k = round(256 x / pi) <= 571, |r| <=
// pi/512 (1 + 2^-40): x - k P1 is exact (k P1 exact, Sterbenz), minus k P2
// exactly by TwoSum, minus k P3 rounded, so r = rh + rl is within 2^-81 |r|
// even next to the zeros (no double in [0, 7] lies within 2^-54 of one, see
// below). With u = rh^2 <= 2^-14.7:
//   cos r = 1 + cr, cr = u (-1/2 + u (1/24 - u/720)), truncation < 2^-74;
//   sin r = rh + (rl + sr), sr = rh u (-1/6 + u (1/120 - u/5040)), < 2^-77 |r|.
// Both functions are A cos r + B sin r, with (A, B) = (sin kpi/256,
// cos kpi/256) for the sine and (cos kpi/256, -sin kpi/256) for the cosine,
// A and B double-doubles from the table: with p + pe = Bh rh exactly,
//   hi + lo = (Ah + p) + (pe + Al + Bl rh + Ah cr + Bh (rl + sr)).
// Error: cr carries 2^-50.4 relative (the roundings in u and Horner's rule),
// 2^-66.1 |A|; the products and the sum of lo, whose largest term is
// |Ah cr| <= 2^-15.7 |A|, 2^-66.7 |A|; Al cr, left out, 2^-68.7 |A|; the
// truncations 2^-74 |A|; sr, 2^-67.7 |B rh|; r and the table, below 2^-80.
// In all below 2^-64.9 |A| + 2^-67.5 |B rh| <= 2^-64 (|Ah| + |p|), the
// bound of the rounding test (Ziv, as for the arctangent): it holds next to
// the zeros too, where A is an exact 0 and B an exact +-1.
//
// The accurate path.
// x = k pi/64 + r with k = round(64 x / pi) <= 143 and |r| <= pi/128 (1 +
// 2^-40). pi/64 is held in four parts, the first three of 45 bits, so that k
// times each of them is an exact double; x - k C1 is exact (Sterbenz: x and
// k C1 are within a factor 2 of each other for k >= 1), and r is the sum
// x - k C1 - k C2 - k C3 - RN(k C4) brought to three doubles by Renormalize,
// which can drop only its last carry here (ExactArithmetic.h; measured below
// 2^-161 |r|). The four parts leave out T = pi/64 - (C1 + C2 + C3 + C4) =
// 2^-202.97, and RN(k C4) is off by at most half an ulp, 2^-193 for k <=
// 143: r is within 2^-159 |r| + 2^-192.8 of x - k pi/64.
//
//   cos x = cos(k pi/64) cos r - sin(k pi/64) sin r
//   sin x = sin(k pi/64) cos r + cos(k pi/64) sin r
//
// with sin(j pi/64) tabulated for j = 0..175 and cos(k pi/64) =
// sin((k + 32) pi/64). sin r = r (1 - r^2/3! + ... + r^18/19!) and cos r =
// 1 - r^2/2! + ... + r^18/18!: with r^2 <= 2^-10.7 the first terms left out
// are below 2^-168. Each triple-double operation errs by at most 2^-148
// relative; the two products are at most 1, and unless k is a multiple of 32
// the point k pi/64 is at least pi/64 from a zero of the function, so their
// sum is at least sin(pi/128) > 2^-5.4 and the value has a relative error
// below 2^-140 (the reduction adds less than 2^-150 there).
//
// Next to the zeros of cos and sin in [0, 7] (pi/2, pi, 3pi/2, 2pi: k = 32,
// 64, 96, 128) the value is +-sin(r): the table entry that multiplies cos r
// is an exact 0 and the other an exact +-1, so the value has the relative
// accuracy of r, and r is small (the other function is +-cos(r) there, near
// 1; for k = 0, r is x itself). The doubles nearest those points are
// 0x1.921fb54442d18p+0, 2^-53.86 from pi/2, its doubles 2x and 4x, 2^-52.86
// from pi and 2^-51.86 from 2pi, and 0x1.2d97c7f3321d2p+2, 2^-52.27 from
// 3pi/2. With the bound on r above, that is 2^-192.8 / 2^-53.86 = 2^-138.9
// relative: enough for the hardest cases known (2^-60.3 ulp from a midpoint,
// 2^-113 relative; Arctangent.cpp), but not below 2^-140. For those four k,
// though, k C4 is exact (C4 has 49 significant bits and k is 2^5, 2^6, 3 2^5
// or 2^7), so r is off by k T, at most 2^-195.97, and by what Renormalize
// drops, below 2^-159 |r|. At each of the nearest
// doubles k T is 2^-144.11 of r, and it falls as |r| grows. The operations on
// +-sin(r) (about twenty, each within 2^-150 of its result, the table's 0 and
// 1 exact, no cancellation among them as r^2 <= 2^-10.7) add less than
// 2^-145.5, so the value is within 2^-143.6 next to the zeros, and within
// 2^-140 on all of [2^-27, 7].
// Measured with MPFR (CosineValue and SineValue against mpfr_cos and
// mpfr_sin at 700 bits): 2^-144.11 at the doubles nearest all four zeros,
// the largest over 80,000 arguments with k = 32, 64, 96, 128 from there out
// to |r| = pi/128, for the function that vanishes there; the MPFR oracle's
// table points include those doubles and 16 neighbours of each. Why 2^-140
// rounds correctly, and where the hardest cases are known: Arctangent.cpp.
#include "math/CorrectlyRoundedMath.h"
#include "math/CosineSineTable.h"
#include "math/ExactArithmetic.h"
#include "math/MathInternals.h"

namespace quorvane::math {

namespace {

TripleDouble Row(const double (&entry)[3]) { return {entry[0], entry[1], entry[2]}; }

struct Reduced {
  int k;
  TripleDouble r;
};

Reduced Reduce(double x) {
  const double shifted = x * k64OverPi + 0x1.8p52;
  const double kd = shifted - 0x1.8p52;
  const double terms[4] = {x - kd * kPiOver64[0], -(kd * kPiOver64[1]), -(kd * kPiOver64[2]), -(kd * kPiOver64[3])};
  return {static_cast<int>(kd), Renormalize(terms)};
}

// Horner's rule over the ten coefficients in r^2.
TripleDouble Series(const double (&coefficients)[10][3], const TripleDouble &r2) {
  TripleDouble sum = Row(coefficients[9]);
  for (int j = 8; j >= 0; --j) sum = Add(Row(coefficients[j]), Multiply(sum, r2));
  return sum;
}

struct TripleCosineAndSine {
  TripleDouble cosine;
  TripleDouble sine;
};

TripleCosineAndSine OfReduced(const TripleDouble &r) {
  const TripleDouble r2 = Multiply(r, r);
  return {Series(kCosineSeries, r2), Multiply(r, Series(kSineSeries, r2))};
}

bool InDomain(double x) { return x >= 0.0 && x <= 7.0; }  // false for NaN

constexpr double kNaN = __builtin_nan("");

}  // namespace

namespace {

// What the fast path of both functions shares: x = k pi/256 + rh + rl, and
// the polynomials cr and sr of r. CosineSineLanes.h performs ReduceFast and
// FinishFast lane by lane, operation for operation: a change here belongs
// there too (the results stay correctly rounded either way, but the lanes
// would no longer settle exactly the arguments this path settles).
struct FastReduction {
  int k;
  double rh, rl, cr, sr;
};

FastReduction ReduceFast(double x) {
  const double shifted = x * k256OverPi + 0x1.8p52;
  const double kd = shifted - 0x1.8p52;
  FastReduction f;
  f.k = static_cast<int>(kd);
  double s, e;
  TwoSum(x - kd * kPiOver256[0], -(kd * kPiOver256[1]), s, e);
  FastTwoSum(s, e - kd * kPiOver256[2], f.rh, f.rl);
  const double u = f.rh * f.rh;
  f.cr = u * (-0.5 + u * ((1.0 / 24.0) + u * (-1.0 / 720.0)));
  f.sr = (f.rh * u) * ((-1.0 / 6.0) + u * ((1.0 / 120.0) + u * (-1.0 / 5040.0)));
  return f;
}

bool FinishFast(const FastReduction &f, bool cosine, double &result, double &hi, double &lo, double &scale) {
  const double *sineK = kSinePiOver256[f.k];
  const double *cosineK = kSinePiOver256[f.k + 128];
  const double ah = cosine ? cosineK[0] : sineK[0];
  const double al = cosine ? cosineK[1] : sineK[1];
  const double bh = cosine ? -sineK[0] : cosineK[0];
  const double bl = cosine ? -sineK[1] : cosineK[1];

  double p, pe, e;
  TwoProduct(bh, f.rh, p, pe);
  TwoSum(ah, p, hi, e);
  lo = e + (pe + (al + (bl * f.rh + (ah * f.cr + bh * (f.rl + f.sr)))));
  scale = (ah < 0.0 ? -ah : ah) + (p < 0.0 ? -p : p);
  const double bound = scale * kCosineSineFastBound;
  result = hi + lo;
  return hi + (lo + bound) == hi + (lo - bound);
}

}  // namespace

bool CosineSineFast(double x, bool cosine, double &result, double &hi, double &lo, double &scale) {
  return FinishFast(ReduceFast(x), cosine, result, hi, lo, scale);
}

TripleDouble CosineValue(double x) {
  const Reduced reduced = Reduce(x);
  const TripleCosineAndSine cs = OfReduced(reduced.r);
  return Add(Multiply(Row(kSinePiOver64[reduced.k + 32]), cs.cosine),
             Negate(Multiply(Row(kSinePiOver64[reduced.k]), cs.sine)));
}

TripleDouble SineValue(double x) {
  const Reduced reduced = Reduce(x);
  const TripleCosineAndSine cs = OfReduced(reduced.r);
  return Add(Multiply(Row(kSinePiOver64[reduced.k]), cs.cosine), Multiply(Row(kSinePiOver64[reduced.k + 32]), cs.sine));
}

double CosineAccurate(double x) {
  if (!InDomain(x)) return kNaN;
  // 0 < 1 - cos x < x^2/2 < 2^-55, below half the spacing under 1 (2^-54).
  if (x < 0x1p-27) return 1.0;
  return RoundToDouble(CosineValue(x));
}

double SineAccurate(double x) {
  if (!InDomain(x)) return kNaN;
  // 0 < x - sin x < x^3/6 < 2^-54 x / 6, below half the spacing under x;
  // -0 and subnormals included.
  if (x < 0x1p-27) return x;
  return RoundToDouble(SineValue(x));
}

double Cosine(double x) {
  double result, hi, lo, scale;
  if (x >= 0x1p-27 && x <= 7.0 && CosineSineFast(x, true, result, hi, lo, scale)) return result;
  return CosineAccurate(x);
}

double Sine(double x) {
  double result, hi, lo, scale;
  if (x >= 0x1p-27 && x <= 7.0 && CosineSineFast(x, false, result, hi, lo, scale)) return result;
  return SineAccurate(x);
}

void CosineAndSine(double x, double &cosine, double &sine) {
  if (!(x >= 0x1p-27 && x <= 7.0)) {
    cosine = Cosine(x);
    sine = Sine(x);
    return;
  }
  const FastReduction reduced = ReduceFast(x);
  double hi, lo, scale;
  if (!FinishFast(reduced, true, cosine, hi, lo, scale)) cosine = CosineAccurate(x);
  if (!FinishFast(reduced, false, sine, hi, lo, scale)) sine = SineAccurate(x);
}

}  // namespace quorvane::math
