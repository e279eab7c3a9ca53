// Choosing the window-sum kernel for a call.
#ifndef QUORVANE_PHASOR_SUM_KERNEL_H
#define QUORVANE_PHASOR_SUM_KERNEL_H

#include <cstdint>

#include "PhasorBlock.h"
#include "WindowSums.h"

namespace quorvane {

// The kernel functions of one instruction set.
struct PhasorKernel {
  decltype(&AccumulateWindowSumsBaseline) accumulateWindowSums;
  decltype(&FinishPhasorsBaseline) finishPhasors;
};

// The functions of `kernel`, which must be Baseline or Avx2.
const PhasorKernel &KernelFunctions(SumKernel kernel);

// The processor has AVX2 and the operating system saves its registers.
bool Avx2Usable();

// The fastest kernel for summing `positions` window positions in all: AVX2
// where it can run and the work is worth the asking, else the baseline.
SumKernel ChooseSumKernel(int64_t positions);

}  // namespace quorvane

#endif
