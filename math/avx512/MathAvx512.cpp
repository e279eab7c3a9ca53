// The arctangent, cosine and sine in eight lanes for processors with AVX-512
// (F, DQ and VL). Compiled with those flags and -mno-fma -ffp-contract=off;
// called only where the processor has them and the operating system saves the
// 512-bit state.
#include "math/avx512/Avx512Intrinsics.h"

#include "math/ArctangentLanes.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/CosineSineLanes.h"
#include "math/LaneGroups.h"

namespace quorvane::avx512 {

void Arctangents(const double *x, double *result, int32_t n) {
  ArctangentsInLanes<8, lanes::kArctangentGroupsAvx512>(x, result, n);
}

void CosinesAndSines(const double *x, double *cosine, double *sine, int32_t n) {
  CosinesAndSinesInLanes<8, lanes::kCosineSineGroupsAvx512>(x, cosine, sine, n);
}

}  // namespace quorvane::avx512
