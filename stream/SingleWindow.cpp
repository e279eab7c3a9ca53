// A push sums one window. The kernels sum windows side by side in the lanes
// of a vector, after widening the samples of a whole block into a buffer of
// doubles; for one window that widening, and the vector loads across its
// stores, cost more than the sums themselves. Here each price is widened as
// it is read, and the four sums run in scalar chains, in the order the
// kernels take them. The finish (the correlations, their ratio and its
// arctangent) is the kernel's own, for the one window. Given the window in
// every lane of a full vector instead, the finish measured slower
// (bench/StreamBenchmark.cpp, WindowAlone, with four lanes: 0.75-0.8x of the
// kernel's block path at period 20, where one lane runs 1.2x faster).
#include "stream/SingleWindow.h"

namespace quorvane {

double SingleWindowRawAngle(const PhasorKernel &kernel, int32_t period, const WaveSums &waveSums, const double *cosine,
                            const double *negatedSine, float newest, const float *before) {
  return SingleWindowRawAngleOf(kernel, period, waveSums, cosine, negatedSine, newest, before);
}

}  // namespace quorvane
