// The arctangent, cosine and sine in four lanes for processors with AVX2.
// Compiled with -mavx2 and without -mfma; called only where the processor has
// AVX2.
#include "math/ArctangentLanes.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/CosineSineLanes.h"
#include "math/LaneGroups.h"

namespace quorvane::avx2 {

void Arctangents(const double *x, double *result, int32_t n) {
  ArctangentsInLanes<4, lanes::kArctangentGroupsAvx2>(x, result, n);
}

void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n) {
  CosinesAndSinesInLanes<4, lanes::kCosineSineGroupsAvx2>(x, cosine, sine, n);
}

}  // namespace quorvane::avx2
