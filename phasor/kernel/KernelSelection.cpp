// Which kernel a call runs. On ELF targets the dynamic loader resolves which
// instruction sets the processor runs once, through an IFUNC, as the C
// library resolves its own string functions; elsewhere the first call that is
// worth it asks the processor.
//
// The fastest is AVX-512 where the processor has it and the system saves its
// registers, unless the processor splits 512-bit operations in two (there
// the AVX2 kernel stays: the sums are bound by the adders' throughput, which
// a split leaves where AVX2 has it, and no measurement here has shown the
// wider kernel to win); then AVX2 where usable; the baseline everywhere else.
//
// Before a vector kernel first serves a call it passes the known-answer check
// (KnownAnswerCheck.h); one that fails is never used, and the next slower one
// is tried. The verdict is the one thing the library keeps between calls, and
// it cannot change a result: it only picks among kernels that give the same
// bits.
#include "phasor/kernel/PhasorKernel.h"

#include "math/InstructionSet.h"
#include "phasor/kernel/KnownAnswerCheck.h"

#if defined(QUORVANE_TARGET_X86)
#  include <cpuid.h>
#endif

// What an IFUNC resolver runs, and everything it calls, runs while the
// dynamic loader relocates the program, before any sanitizer's runtime is up:
// ThreadSanitizer's entry and exit hooks would crash there, so these
// functions go without them (they read the processor's registers alone).
#if defined(__GNUC__)
#  define QUORVANE_BEFORE_RELOCATION __attribute__((no_sanitize("thread")))
#else
#  define QUORVANE_BEFORE_RELOCATION
#endif

namespace quorvane {

namespace {

constexpr PhasorKernel kBaseline = {baseline::AccumulateWindowSums, baseline::FinishPhasors, baseline::CosinesAndSines,
                                    baseline::CyclePeriodsOfAngles, baseline::TrendStatesOfAngles};

}  // namespace

QUORVANE_BEFORE_RELOCATION bool AmdSplitsWideOperations(unsigned highestExtendedLeaf, unsigned optimisationEax,
                                                        unsigned family) {
  if (highestExtendedLeaf >= 0x8000001a && optimisationEax != 0) return (optimisationEax & (1u << 2)) != 0;
  return family == 0x19;
}

#if defined(QUORVANE_TARGET_X86)

namespace {

constexpr PhasorKernel kAvx2 = {avx2::AccumulateWindowSums, avx2::FinishPhasors, avx2::CosinesAndSines,
                                avx2::CyclePeriodsOfAngles, avx2::TrendStatesOfAngles};
constexpr PhasorKernel kAvx512 = {avx512::AccumulateWindowSums, avx512::FinishPhasors, avx512::CosinesAndSines,
                                  avx512::CyclePeriodsOfAngles, avx512::TrendStatesOfAngles};

// vzeroupper clears the upper bits of every register that SSE code could
// pay for, the 512-bit ones included.
const PhasorKernel &Avx2Kernel() {
  avx2::ClearUpperVectorState();
  return kAvx2;
}
const PhasorKernel &Avx512Kernel() {
  avx2::ClearUpperVectorState();
  return kAvx512;
}

// The state components that XGETBV reports the operating system to save.
constexpr unsigned kSseState = 1u << 1, kAvxState = 1u << 2;
constexpr unsigned kOpmaskState = 1u << 5, kZmmHigh256State = 1u << 6, kHigh16ZmmState = 1u << 7;

// The processor has AVX and the system saves the components in `state`.
QUORVANE_BEFORE_RELOCATION bool SavesState(unsigned state) {
  unsigned eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  if (eax < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  return (xcr0 & state) == state;
}

QUORVANE_BEFORE_RELOCATION unsigned ExtendedFeatures() {
  unsigned eax, ebx, ecx, edx;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return ebx;
}

}  // namespace

// These read only the processor's own registers, so that they can run inside
// an IFUNC resolver, before the library's relocations are done.
QUORVANE_BEFORE_RELOCATION bool Avx2Usable() {
  return SavesState(kSseState | kAvxState) && (ExtendedFeatures() & bit_AVX2) != 0;
}

QUORVANE_BEFORE_RELOCATION bool Avx512Usable() {
  constexpr unsigned kNeeded = bit_AVX2 | bit_AVX512F | bit_AVX512DQ | bit_AVX512VL;
  return SavesState(kSseState | kAvxState | kOpmaskState | kZmmHigh256State | kHigh16ZmmState) &&
         (ExtendedFeatures() & kNeeded) == kNeeded;
}

QUORVANE_BEFORE_RELOCATION bool Avx512IsSplit() {
  unsigned eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  const bool amd = ebx == signature_AMD_ebx && edx == signature_AMD_edx && ecx == signature_AMD_ecx;
  if (!amd) return false;
  __cpuid(0x80000000, eax, ebx, ecx, edx);
  const unsigned highestExtendedLeaf = eax;
  unsigned optimisationEax = 0;
  if (highestExtendedLeaf >= 0x8000001a) __cpuid(0x8000001a, optimisationEax, ebx, ecx, edx);
  __cpuid(1, eax, ebx, ecx, edx);
  // The family: the base family, plus the extended family where it is 0xf.
  const unsigned base = (eax >> 8) & 0xf;
  const unsigned family = base == 0xf ? base + ((eax >> 20) & 0xff) : base;
  return AmdSplitsWideOperations(highestExtendedLeaf, optimisationEax, family);
}

namespace {

QUORVANE_BEFORE_RELOCATION InstructionSet FastestUsableSet() {
  if (Avx512Usable() && !Avx512IsSplit()) return InstructionSet::Avx512;
  return Avx2Usable() ? InstructionSet::Avx2 : InstructionSet::Baseline;
}

// The first of the kernel of `set` and the slower ones after it that passes
// the known-answer check, checked once, by the first call that asks. The
// verdict is a pointer set atomically, not a function-local static: those
// bring the C++ runtime's guards, and with them its locks and its heap, into
// a library that uses neither. Two threads that ask at once may both check,
// and reach the same verdict. Every call asks with the same set.
const PhasorKernel *checkedFastest = nullptr;

const PhasorKernel &CheckedFastest(InstructionSet set) {
  const PhasorKernel *checked = __atomic_load_n(&checkedFastest, __ATOMIC_ACQUIRE);
  if (checked == nullptr) {
    const PhasorKernel *const fromAvx512[] = {&kAvx512, &kAvx2};
    switch (set) {
      case InstructionSet::Avx512: checked = &FirstKernelPassingKnownAnswers(fromAvx512, 2); break;
      case InstructionSet::Avx2: checked = &FirstKernelPassingKnownAnswers(fromAvx512 + 1, 1); break;
      default: checked = &kBaseline; break;
    }
    __atomic_store_n(&checkedFastest, checked, __ATOMIC_RELEASE);
  }
  if (checked != &kBaseline) avx2::ClearUpperVectorState();
  return *checked;
}

}  // namespace

#  if defined(__ELF__)

namespace {

const PhasorKernel &FastestIsBaseline(int64_t) { return kBaseline; }
const PhasorKernel &FastestIsAvx2(int64_t) { return CheckedFastest(InstructionSet::Avx2); }
const PhasorKernel &FastestIsAvx512(int64_t) { return CheckedFastest(InstructionSet::Avx512); }

using FastestKernelFunction = const PhasorKernel &(*)(int64_t);

}  // namespace

// Named only by the ifunc attribute below, by its symbol: external linkage
// (clang needs it), hidden from the library's users.
extern "C" {
__attribute__((visibility("hidden"))) FastestKernelFunction quorvane_resolve_fastest_kernel();
QUORVANE_BEFORE_RELOCATION FastestKernelFunction quorvane_resolve_fastest_kernel() {
  switch (FastestUsableSet()) {
    case InstructionSet::Avx512: return FastestIsAvx512;
    case InstructionSet::Avx2: return FastestIsAvx2;
    default: return FastestIsBaseline;
  }
}
}

namespace {
const PhasorKernel &FastestKernel(int64_t positions) __attribute__((ifunc("quorvane_resolve_fastest_kernel")));
}  // namespace

#  else

namespace {

// Asking the processor costs about a microsecond under a hypervisor, and
// checking a kernel about a hundred times that, once; below this much work
// the baseline kernel is done before the answer would come.
constexpr int64_t kWorthAsking = 200000;

const PhasorKernel &FastestKernel(int64_t positions) {
  if (positions < kWorthAsking) return kBaseline;
  return CheckedFastest(FastestUsableSet());
}

}  // namespace

#  endif

const PhasorKernel &SelectPhasorKernel(InstructionSet set, int64_t positions) {
  switch (set) {
    case InstructionSet::Baseline: return kBaseline;
    case InstructionSet::Avx2: return Avx2Kernel();
    case InstructionSet::Avx512: return Avx512Kernel();
    case InstructionSet::Fastest: break;
  }
  return FastestKernel(positions);
}

#else

bool Avx2Usable() { return false; }
bool Avx512Usable() { return false; }
bool Avx512IsSplit() { return false; }

const PhasorKernel &SelectPhasorKernel(InstructionSet, int64_t) { return kBaseline; }

#endif

}  // namespace quorvane
