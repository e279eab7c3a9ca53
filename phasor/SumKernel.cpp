// Which window-sum kernel a call runs, decided afresh by every call: the
// library keeps no state, not even what it learnt of the processor.
#include "SumKernel.h"

#if defined(QUORVANE_HAVE_AVX2_KERNEL)
#include <cpuid.h>
#endif

namespace quorvane {

#if defined(QUORVANE_HAVE_AVX2_KERNEL)
void ClearUpperVectorState();  // in PhasorKernelAvx2.cpp

bool Avx2Usable() {
  unsigned eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  if (eax < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  // The operating system must save the SSE (bit 1) and AVX (bit 2) register state.
  unsigned xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 0x6) != 0x6) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
}
#else
bool Avx2Usable() { return false; }
#endif

SumKernel ChooseSumKernel(int64_t positions) {
  // Asking the processor costs about a microsecond under a hypervisor; below
  // this much work the baseline kernel is done before the answer would come.
  constexpr int64_t kWorthAsking = 200000;
#if defined(QUORVANE_HAVE_AVX2_KERNEL)
  if (positions >= kWorthAsking && Avx2Usable()) {
    ClearUpperVectorState();
    return SumKernel::Avx2;
  }
#else
  (void)positions;
  (void)kWorthAsking;
#endif
  return SumKernel::Baseline;
}

const PhasorKernel &KernelFunctions(SumKernel kernel) {
  static constexpr PhasorKernel kBaseline = {AccumulateWindowSumsBaseline, FinishPhasorsBaseline};
#if defined(QUORVANE_HAVE_AVX2_KERNEL)
  static constexpr PhasorKernel kAvx2 = {AccumulateWindowSumsAvx2, FinishPhasorsAvx2};
  if (kernel == SumKernel::Avx2) return kAvx2;
#else
  (void)kernel;
#endif
  return kBaseline;
}

}  // namespace quorvane
