// The arctangent of one double, and the accurate path that settles the
// lanes the fast path leaves open.
//
// The accurate path uses the same reduction as the fast one (ArctangentLanes.h)
// in triple-double: the numerator and the denominator are exact expansions,
// the quotient t has a relative error below 2^-147, atan(t) is summed from
// its series to t^17 (the first term left out, t^19/19, is below 2^-166 |t|
// for |t| <= 2^-9 (1 + 2^-50)), and the table holds atan(c) and
// pi/2 - atan(c) to 2^-159. The additions lose at most a factor 2 to
// cancellation (atan(c) - |atan(t)| >= atan(c) / 2 for c >= 1/256), so the
// value has a relative error below 2^-140.
//
// Why that rounds correctly (the same holds for cos and sin, whose values
// are within 2^-140 too, CosineSine.cpp). RoundToDouble rounds the
// triple-double exactly, so the result is f(x) correctly rounded unless f(x)
// lies within 2^-140 |f(x)| of a midpoint between two doubles, that is within
// 2^-87 of an ulp of the result. How close f(x) comes, and on what:
//  - Lefevre and Muller, "Worst Cases for Correct Rounding of the Elementary
//    Functions in Double Precision" (INRIA RR-4044, 2000; ARITH 15, 2001;
//    revised 2003). As others quote the revised report's tables (the report
//    itself was not at hand here), they searched every double of cos on
//    [2^-25, 12867/8192] (Table 10) and of sin from 2^-24 (Table 8, quoted
//    as ending at 2 + 4675/8192, though it lists a case at 2.807, so
//    presumably at 2 x 12867/8192 = 3.1414). Their hardest cases for
//    rounding to nearest there are sin(0x1.598bae9e632f6p-7), 2^-60.06 ulp
//    from a midpoint, and cos(0x1.6b8a6273d7c21p+0), 2^-55.42. Their tables
//    also hold atan cases from 2^-20 to 0.74 (the hardest to nearest
//    atan(0x1.22e8d75e2bc7fp-11), 2^-60.30), but the domain of that search
//    is not restated here for want of the report.
//  - The midpoint search of tests/math/MathWorstCases.cpp, run once by hand
//    (quorvane_math_worst_cases search, one binade at a time), searched every
//    double of cos on [2^-30, 2^-12], sin on [2^-27, 2^-13), atan on [2^-27,
//    2^-14) and on [2^26, 2^53]: the closest are cos(0x1.37b1311fb4936p-22),
//    2^-54.62, sin(0x1.55a1feaa926f1p-16), 2^-54.95, atan(0x1.c74847a112b6ap-25),
//    2^-54.98, and atan(0x1.ccda26ad0cd1cp+47), 2^-58.90. That covers the
//    parts below the tables, which the accurate paths take from 2^-27: sin on
//    [2^-27, 2^-24), cos on [2^-27, 2^-25).
//  - No exhaustive search covers the rest that the accurate paths take: cos
//    on (12867/8192, 7], sin beyond the table to 7, and atan on [2^-14, 2^26]
//    outside whatever the atan table covers. There the library rests on the
//    margin: a double whose f(x) lies within 2^-87 ulp of a midpoint would be
//    27 bits beyond the hardest case known (2^-60.30), and if the bits of f(x)
//    past the 54th behave like random ones, the chance that any of the 2^58
//    doubles there has one is about 2^58 * 2^-86 = 2^-28. The MPFR oracle
//    compares every reference phase of every window up to 3,000 samples (the
//    arguments the library gives cos and sin), and millions of random
//    arguments, argument by argument.
// The hardest of these cases, and the closest in each binade the search
// covered, are replayed on every target from the worst-case lists beside the
// functions (math/*WorstCases.txt).
#include <cstring>

#include "math/ArctangentLanes.h"
#include "math/ArctangentTable.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/ExactArithmetic.h"
#include "math/MathInternals.h"

namespace quorvane::math {

namespace {

TripleDouble Row(const double (&entry)[3]) { return {entry[0], entry[1], entry[2]}; }

double WithSignOf(double magnitude, double x) {
  uint64_t m, s;
  std::memcpy(&m, &magnitude, sizeof m);
  std::memcpy(&s, &x, sizeof s);
  m |= s & (UINT64_C(1) << 63);
  std::memcpy(&magnitude, &m, sizeof m);
  return magnitude;
}

}  // namespace

TripleDouble ArctangentValue(double a) {
  const bool small = a <= 1.0;
  // Any table point within 2^-9 of a (or of 1/a) serves; this is the nearest.
  const double scaled = small ? a * 256.0 : 256.0 / a;
  const double shifted = scaled + 0x1.8p52;
  const double i = shifted - 0x1.8p52;
  const double c = i * 0x1p-8;
  const int row = static_cast<int>(i) + (small ? 0 : 257);

  double p, pe;
  TwoProduct(c, a, p, pe);  // c a exactly
  TripleDouble n, d;
  if (small) {
    n = ToTriple(a - c);  // exact: c/2 <= a <= 2c, or c == 0
    const double terms[3] = {1.0, p, pe};
    d = Renormalize(terms);
  } else {
    const double numerator[3] = {p, -1.0, pe};
    n = Renormalize(numerator);
    double s, e;
    FastTwoSum(a, c, s, e);
    d = {s, e, 0.0};
  }
  const TripleDouble t = Divide(n, d);
  const TripleDouble t2 = Multiply(t, t);
  TripleDouble series = Row(kArctangentSeries[8]);
  for (int k = 7; k >= 0; --k) series = Add(Row(kArctangentSeries[k]), Multiply(series, t2));
  return Add(Row(kArctangentBase[row]), Multiply(t, series));
}

double ArctangentAccurate(double x) {
  const double a = x < 0.0 ? -x : x;
  if (a != a) return x + x;  // NaN in, NaN out
  // For |x| < 2^-27: 0 < x - atan(x) < |x|^3/3 < 2^-54 |x| / 3, less than half
  // the spacing of the doubles below |x| (at least 2^-54 |x|): atan(x)
  // rounds to x.
  if (a < 0x1p-27) return x;
  // For |x| > 2^53: 0 < pi/2 - atan(|x|) < 1/|x| < 2^-53, and pi/2 lies
  // 0x1.1a6p-54 above the double h = 0x1.921fb54442d18p+0, so atan(|x|) is
  // within 2^-53 (half the spacing around h) of h on either side.
  if (a > 0x1p53) return WithSignOf(kHalfPi[0], x);
  return WithSignOf(RoundToDouble(ArctangentValue(a)), x);
}

bool ArctangentFast(double x, double &result, double &hi, double &lo) {
  return QUORVANE_LANE_SET::ArctangentFastLanes<1, 1>(&x, &result, nullptr, &hi, &lo) == 0;
}

double Arctangent(double x) {
  double result;
  if (QUORVANE_LANE_SET::ArctangentFastLanes<1, 1>(&x, &result) == 0) return result;
  return ArctangentAccurate(x);
}

}  // namespace quorvane::math
