// The cos, sin and atan that the reference transcription calls. The tests
// build it on the library's own correctly rounded functions, so that they can
// demand the library's bits exactly; the benchmarks build a second copy on the
// C runtime's functions (QUORVANE_REFERENCE_ON_PLATFORM_MATH), the
// straightforward method that a user would compare the library with.
#ifndef QUORVANE_TESTS_REFERENCE_REFERENCE_MATH_H
#define QUORVANE_TESTS_REFERENCE_REFERENCE_MATH_H

#ifdef QUORVANE_REFERENCE_ON_PLATFORM_MATH
#  include <cmath>
#else
#  include "math/CorrectlyRoundedMath.h"
#endif

namespace reference {

#ifdef QUORVANE_REFERENCE_ON_PLATFORM_MATH
inline double Cos(double x) { return std::cos(x); }
inline double Sin(double x) { return std::sin(x); }
inline double Atan(double x) { return std::atan(x); }
#else
inline double Cos(double x) { return quorvane::math::Cosine(x); }
inline double Sin(double x) { return quorvane::math::Sine(x); }
inline double Atan(double x) { return quorvane::math::Arctangent(x); }
#endif

}  // namespace reference

#endif
