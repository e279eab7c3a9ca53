// The arctangent, cosine and sine in two lanes for every processor of the
// target: SSE2 on x86 (32-bit builds included: they compile with -msse2
// -mfpmath=sse), NEON on AArch64, scalar code where the compiler has no vector
// unit.
#include "math/ArctangentLanes.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/CosineSineLanes.h"
#include "math/LaneGroups.h"

namespace quorvane::baseline {

void Arctangents(const double *x, double *result, int32_t n) {
  ArctangentsInLanes<2, lanes::kArctangentGroupsBaseline>(x, result, n);
}

void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n) {
  CosinesAndSinesInLanes<2, lanes::kCosineSineGroupsBaseline>(x, cosine, sine, n);
}

}  // namespace quorvane::baseline
