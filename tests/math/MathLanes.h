// The arctangent's and the cosine's and sine's array functions that the math
// tests run, each with whether this machine runs it: the baseline, AVX2 and
// AVX-512 where the processor has them and the operating system saves their
// registers, and the eight-lane bodies compiled for this target's own vector
// unit, so that their lane and group bookkeeping is checked on processors
// without AVX-512 too.
#ifndef QUORVANE_TESTS_MATH_MATH_LANES_H
#define QUORVANE_TESTS_MATH_MATH_LANES_H

// Eight-lane vectors pass by value between the lanes' internal functions;
// without AVX-512 GCC warns that such a function's ABI differs, which does not
// matter here: every copy of them is compiled with the same flags, as the
// instruction set in their namespace says. GCC reports it at the end of
// the translation unit that includes this header, hence no pop.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "math/ArctangentLanes.h"
#include "math/CosineSineLanes.h"

#include <cstdint>
#include <vector>

#include "math/CorrectlyRoundedMath.h"
#include "math/LaneGroups.h"

namespace mathlanes {

typedef void (*ArrayFunction)(const double *, double *, int32_t);

inline void EightLanesHere(const double *x, double *result, int32_t n) {
#if defined(QUORVANE_TARGET_X86)
  quorvane::QUORVANE_LANE_SET::ArctangentsInLanes<8, quorvane::lanes::kArctangentGroupsAvx512>(x, result, n);
#else
  quorvane::QUORVANE_LANE_SET::ArctangentsInLanes<8, quorvane::lanes::kArctangentGroupsBaseline>(x, result, n);
#endif
}

inline void EightCosineSineLanesHere(const double *x, double *cosine, double *sine, int32_t n) {
#if defined(QUORVANE_TARGET_X86)
  quorvane::QUORVANE_LANE_SET::CosinesAndSinesInLanes<8, quorvane::lanes::kCosineSineGroupsAvx512>(x, cosine, sine, n);
#else
  quorvane::QUORVANE_LANE_SET::CosinesAndSinesInLanes<8, quorvane::lanes::kCosineSineGroupsBaseline>(x, cosine, sine,
                                                                                                     n);
#endif
}

// libgcc's answers include the operating system's saving of the registers.
inline bool RunsAvx2() {
#if defined(QUORVANE_TARGET_X86)
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}
inline bool RunsAvx512() {
#if defined(QUORVANE_TARGET_X86)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

struct ArrayFunctionUnderTest {
  const char *name;
  ArrayFunction function;
  bool usable;
};

inline std::vector<ArrayFunctionUnderTest> ArrayFunctions() {
  std::vector<ArrayFunctionUnderTest> functions = {{"ArctangentsBaseline", quorvane::baseline::Arctangents, true},
                                                   {"EightLanesHere", EightLanesHere, true}};
#if defined(QUORVANE_TARGET_X86)
  functions.push_back({"ArctangentsAvx2", quorvane::avx2::Arctangents, RunsAvx2()});
  functions.push_back({"ArctangentsAvx512", quorvane::avx512::Arctangents, RunsAvx512()});
#endif
  return functions;
}

struct CosineSineFunctionUnderTest {
  const char *name;
  quorvane::math::CosinesAndSinesFunction function;
  bool usable;
};

inline std::vector<CosineSineFunctionUnderTest> CosineSineFunctions() {
  std::vector<CosineSineFunctionUnderTest> functions = {
      {"CosinesAndSinesBaseline", quorvane::baseline::CosinesAndSines, true},
      {"EightCosineSineLanesHere", EightCosineSineLanesHere, true}};
#if defined(QUORVANE_TARGET_X86)
  functions.push_back({"CosinesAndSinesAvx2", quorvane::avx2::CosinesAndSines, RunsAvx2()});
  functions.push_back({"CosinesAndSinesAvx512", quorvane::avx512::CosinesAndSines, RunsAvx512()});
#endif
  return functions;
}

}  // namespace mathlanes

#endif
