// Gives each export the floating-point environment its results were tested
// with, whatever the host runs with, and hands the host's back on return.
//
// A host may run with another rounding mode, or with flush-to-zero and
// denormals-are-zero set (hosts built with fast-math options set them at
// start-up); either would change the bits of every angle.
#ifndef QUORVANE_MATH_FLOATING_POINT_ENVIRONMENT_H
#define QUORVANE_MATH_FLOATING_POINT_ENVIRONMENT_H

#if defined(__SSE2__) || defined(_M_X64)
#  include <xmmintrin.h>
#elif !defined(__aarch64__) && !defined(__wasm__)
#  include <cfenv>
#endif
#include <cstdint>

#include "math/InstructionSet.h"

namespace quorvane {

#if defined(__SSE2__) || defined(_M_X64)

// SSE control and status: every exception masked, round to nearest,
// subnormals kept (neither flush-to-zero nor denormals-are-zero), no flags.
inline constexpr uint32_t kComputeMxcsr = 0x1F80;

#  if defined(QUORVANE_TARGET_X86)
#    define QUORVANE_KEEPS_X87_CONTROL_WORD 1
// The library's arithmetic is SSE2 throughout, cos, sin and atan included,
// but the compiler still moves values through the x87 unit on 32-bit x86
// (doubles returned by value, conversions of 64-bit integers), and an x87
// store rounds by the x87 unit's own mode. Each call therefore runs with the
// x87 unit's power-on state too: every exception masked, round to nearest,
// 64-bit precision; hosts set 24, 53 or 64 bits and any rounding mode.
inline constexpr uint16_t kComputeX87ControlWord = 0x037F;

inline uint16_t ReadX87ControlWord() {
  uint16_t controlWord;
  __asm__ __volatile__("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}

inline void WriteX87ControlWord(uint16_t controlWord) { __asm__ __volatile__("fldcw %0" : : "m"(controlWord)); }
#  endif

class ScopedFloatingPointEnvironment {
 public:
  ScopedFloatingPointEnvironment() : hostMxcsr_(_mm_getcsr()) {
    _mm_setcsr(kComputeMxcsr);
#  if defined(QUORVANE_KEEPS_X87_CONTROL_WORD)
    hostX87ControlWord_ = ReadX87ControlWord();
    WriteX87ControlWord(kComputeX87ControlWord);
#  endif
  }
  ~ScopedFloatingPointEnvironment() {
#  if defined(QUORVANE_KEEPS_X87_CONTROL_WORD)
    WriteX87ControlWord(hostX87ControlWord_);
#  endif
    _mm_setcsr(hostMxcsr_);
  }
  ScopedFloatingPointEnvironment(const ScopedFloatingPointEnvironment &) = delete;
  ScopedFloatingPointEnvironment &operator=(const ScopedFloatingPointEnvironment &) = delete;

 private:
  uint32_t hostMxcsr_;
#  if defined(QUORVANE_KEEPS_X87_CONTROL_WORD)
  uint16_t hostX87ControlWord_;
#  endif
};

#elif defined(__aarch64__)

// FPCR all clear: round to nearest, subnormals kept (no FZ, FZ16 or FIZ),
// IEEE NaN handling, no exception traps.
inline constexpr uint64_t kComputeFpcr = 0;

class ScopedFloatingPointEnvironment {
 public:
  ScopedFloatingPointEnvironment() {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(hostFpcr_));
    if (hostFpcr_ != kComputeFpcr) __asm__ __volatile__("msr fpcr, %0" : : "r"(kComputeFpcr));
  }
  ~ScopedFloatingPointEnvironment() {
    if (hostFpcr_ != kComputeFpcr) __asm__ __volatile__("msr fpcr, %0" : : "r"(hostFpcr_));
  }
  ScopedFloatingPointEnvironment(const ScopedFloatingPointEnvironment &) = delete;
  ScopedFloatingPointEnvironment &operator=(const ScopedFloatingPointEnvironment &) = delete;

 private:
  uint64_t hostFpcr_;
};

#elif defined(__wasm__)

// WebAssembly has one floating-point environment, fixed by the instruction
// set itself: round to nearest, ties to even; subnormals kept, in and out;
// no exception traps and no status flags. A host cannot change it, so there
// is nothing to set or to hand back. (The constructor is written out so that
// a guard that does nothing is still not an unused variable.)
class ScopedFloatingPointEnvironment {
 public:
  ScopedFloatingPointEnvironment() {}
  ScopedFloatingPointEnvironment(const ScopedFloatingPointEnvironment &) = delete;
  ScopedFloatingPointEnvironment &operator=(const ScopedFloatingPointEnvironment &) = delete;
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
