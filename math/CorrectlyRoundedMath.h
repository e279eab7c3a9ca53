// The library's own cosine, sine and arctangent: each returns the double
// nearest to the exact mathematical value (round to nearest, ties to even;
// for these transcendental functions a tie never occurs except at exact
// values such as atan(0)). One right answer means the same bits on every
// target and with every C runtime.
//
// All of them compute with IEEE double additions, subtractions,
// multiplications and divisions only, in a fixed order: no fused
// multiply-add, no long double, no x87, no call to the C library's cos, sin
// or atan. They expect the environment the exports set up: round to nearest,
// subnormals kept (no flush-to-zero). They allocate nothing, keep no state
// and may be called from any number of threads.
#ifndef QUORVANE_MATH_CORRECTLY_ROUNDED_MATH_H
#define QUORVANE_MATH_CORRECTLY_ROUNDED_MATH_H

#include <cstdint>

#include "math/InstructionSet.h"

namespace quorvane::math {

// cos(x) and sin(x) correctly rounded for 0 <= x <= 7 (the reference phases
// lie in [0, 6.283185307)); -0 counts as 0: Cosine(-0) is 1, Sine(-0) is -0.
// Any other argument (negative, above 7, infinite or NaN) gives NaN.
double Cosine(double x);
double Sine(double x);

// Cosine(x) and Sine(x) at once, the same bits, sharing the argument
// reduction and the polynomials of their fast path: what the reference waves
// need of every phase.
void CosineAndSine(double x, double &cosine, double &sine);

// atan(x) correctly rounded for every double (one lane of the array
// functions below; they are several times faster per value, so callers with
// many arguments should pass them all at once): atan(+-0) is +-0, atan(x) is x
// for |x| < 2^-27 (subnormals included), atan(+-inf) and atan(x) for
// |x| > 2^53 are +-pi/2 rounded (0x1.921fb54442d18p+0), NaN gives NaN.
double Arctangent(double x);

// What the cosine and sine array functions have in common.
typedef void (*CosinesAndSinesFunction)(const double *x, double *cosine, double *sine, int32_t n);

}  // namespace quorvane::math

// The array functions, one namespace per instruction set (the phasor kernels'
// namespaces too), so that a profile names the set that ran.
namespace quorvane::baseline {
// result[i] = math::Arctangent(x[i]) for 0 <= i < n, bit for bit, in two
// lanes: SSE2 on x86 (the baseline of every x86 build, 32-bit ones included),
// NEON on AArch64, plain scalar code elsewhere. n <= 0 does nothing. x and
// result may be the same array; otherwise they must not overlap.
void Arctangents(const double *x, double *result, int32_t n);

// cosine[i] = math::Cosine(x[i]) and sine[i] = math::Sine(x[i]) for
// 0 <= i < n, bit for bit (what math::CosineAndSine gives), in two lanes on
// the same units as Arctangents. n <= 0 does nothing. x may be the same array
// as cosine or as sine; otherwise no two of the three may overlap.
void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n);
}  // namespace quorvane::baseline

#if defined(QUORVANE_TARGET_X86)
// The same in four lanes with AVX2 (compiled with -mavx2 and without FMA).
// Call them only when the processor has AVX2.
namespace quorvane::avx2 {
void Arctangents(const double *x, double *result, int32_t n);
void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n);
}  // namespace quorvane::avx2
// The same in eight lanes with AVX-512 F, DQ and VL (without FMA). Call them
// only when the processor has them and the system saves their registers.
namespace quorvane::avx512 {
void Arctangents(const double *x, double *result, int32_t n);
void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n);
}  // namespace quorvane::avx512
#endif

#endif
