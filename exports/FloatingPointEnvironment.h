// Gives each export the floating-point environment its results were tested
// with, whatever the host runs with, and hands the host's back on return.
//
// A host may run with another rounding mode, or with flush-to-zero and
// denormals-are-zero set (hosts built with fast-math options set them at
// start-up); either would change the bits of every angle.
#ifndef QUORVANE_EXPORTS_FLOATING_POINT_ENVIRONMENT_H
#define QUORVANE_EXPORTS_FLOATING_POINT_ENVIRONMENT_H

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif
#include <cstdint>

namespace quorvane {

#if defined(__SSE2__) || defined(_M_X64)

// SSE control and status: every exception masked, round to nearest,
// subnormals kept (neither flush-to-zero nor denormals-are-zero), no flags.
inline constexpr uint32_t kComputeMxcsr = 0x1F80;

class ScopedFloatingPointEnvironment {
 public:
  ScopedFloatingPointEnvironment() : hostMxcsr_(_mm_getcsr()) { _mm_setcsr(kComputeMxcsr); }
  ~ScopedFloatingPointEnvironment() { _mm_setcsr(hostMxcsr_); }
  ScopedFloatingPointEnvironment(const ScopedFloatingPointEnvironment &) = delete;
  ScopedFloatingPointEnvironment &operator=(const ScopedFloatingPointEnvironment &) = delete;

 private:
  uint32_t hostMxcsr_;
};

#else

// Elsewhere the C library's default environment is round to nearest with
// subnormals kept.
class ScopedFloatingPointEnvironment {
 public:
  ScopedFloatingPointEnvironment() {
    std::fegetenv(&host_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~ScopedFloatingPointEnvironment() { std::fesetenv(&host_); }
  ScopedFloatingPointEnvironment(const ScopedFloatingPointEnvironment &) = delete;
  ScopedFloatingPointEnvironment &operator=(const ScopedFloatingPointEnvironment &) = delete;

 private:
  std::fenv_t host_;
};

#endif

}  // namespace quorvane

#endif
