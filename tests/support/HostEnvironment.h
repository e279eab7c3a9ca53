// The floating-point environments that hosts run with, set for a scope, and
// everything they change read back as plain values: for the tests that show
// a host's environment changes no result and is restored.
#ifndef QUORVANE_TESTS_HOST_ENVIRONMENT_H
#define QUORVANE_TESTS_HOST_ENVIRONMENT_H

#include <cfenv>
#include <cstdint>

#include "math/InstructionSet.h"

#if defined(__SSE2__) || defined(_M_X64)
#  include <xmmintrin.h>
#  define QUORVANE_TEST_HAS_MXCSR 1
#endif
#if defined(QUORVANE_TARGET_X86)
#  define QUORVANE_TEST_HAS_X87 1
#endif

namespace hostenvironment {

#if defined(QUORVANE_TEST_HAS_X87)
inline uint16_t ReadX87ControlWord() {
  uint16_t controlWord;
  __asm__ __volatile__("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}
inline void WriteX87ControlWord(uint16_t controlWord) { __asm__ __volatile__("fldcw %0" : : "m"(controlWord)); }
#endif

#if defined(__aarch64__)
inline uint64_t ReadFpcr() {
  uint64_t fpcr;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
}
inline void WriteFpcr(uint64_t fpcr) { __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr)); }
#endif

struct HostEnvironment {
  const char *name;
  int rounding;
  bool flushToZero;      // flush-to-zero, and on x86 denormals-are-zero as well
  int x87PrecisionBits;  // 24, 53 or 64; 0 leaves the x87 precision as it is
};

inline const HostEnvironment kHosts[] = {
    {"round upward", FE_UPWARD, false, 0},
    {"round downward", FE_DOWNWARD, false, 0},
    {"round toward zero", FE_TOWARDZERO, false, 0},
#if defined(QUORVANE_TEST_HAS_MXCSR) || defined(__aarch64__)
    {"flush-to-zero", FE_TONEAREST, true, 0},
    {"upward with flush-to-zero", FE_UPWARD, true, 0},
#endif
#if defined(QUORVANE_TEST_HAS_X87)
    {"x87 precision of 24 bits", FE_TONEAREST, false, 24},
    {"x87 precision of 53 bits", FE_TONEAREST, false, 53},
#endif
};

// Everything a host environment may change, read back as plain values. The C
// library's fenv_t is not enough: some runtimes leave the SSE flush bits out.
struct EnvironmentSnapshot {
  int rounding = std::fegetround();
#ifdef QUORVANE_TEST_HAS_MXCSR
  uint64_t control = _mm_getcsr();
#elif defined(__aarch64__)
  uint64_t control = ReadFpcr();
#else
  uint64_t control = 0;
#endif
#if defined(QUORVANE_TEST_HAS_X87)
  uint16_t x87ControlWord = ReadX87ControlWord();
#else
  uint16_t x87ControlWord = 0;
#endif
  bool operator==(const EnvironmentSnapshot &o) const {
    return rounding == o.rounding && control == o.control && x87ControlWord == o.x87ControlWord;
  }
};

// Sets a host environment for its lifetime and puts the test's own back after.
class HostEnvironmentScope {
 public:
  explicit HostEnvironmentScope(const HostEnvironment &host) {
    std::fesetround(host.rounding);
#ifdef QUORVANE_TEST_HAS_MXCSR
    if (host.flushToZero) _mm_setcsr(_mm_getcsr() | 0x8040);
#elif defined(__aarch64__)
    if (host.flushToZero) WriteFpcr(ReadFpcr() | (uint64_t{1} << 24));
#endif
#if defined(QUORVANE_TEST_HAS_X87)
    const uint16_t precision = host.x87PrecisionBits == 24 ? 0x000 : host.x87PrecisionBits == 53 ? 0x200 : 0x300;
    if (host.x87PrecisionBits != 0) {
      WriteX87ControlWord(static_cast<uint16_t>((ReadX87ControlWord() & ~0x300u) | precision));
    }
#endif
  }
  ~HostEnvironmentScope() {
    std::fesetround(saved_.rounding);
#ifdef QUORVANE_TEST_HAS_MXCSR
    _mm_setcsr(static_cast<uint32_t>(saved_.control));
#elif defined(__aarch64__)
    WriteFpcr(saved_.control);
#endif
#if defined(QUORVANE_TEST_HAS_X87)
    WriteX87ControlWord(saved_.x87ControlWord);
#endif
  }

 private:
  EnvironmentSnapshot saved_;
};

}  // namespace hostenvironment

#endif
