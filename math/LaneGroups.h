// How many vectors of lanes the arctangents' and the cosines' and sines'
// loops keep in flight at once, per instruction set and target (the phasor
// kernel's own counts are in phasor/kernel/SumGroups.h). Independent vectors hide the latency of each operation
// behind the others; more of them than the registers hold would spill to
// the stack on every step. None of these counts changes a bit of any result:
// every lane does the same operations in the same order whatever the count.
#ifndef QUORVANE_MATH_LANE_GROUPS_H
#define QUORVANE_MATH_LANE_GROUPS_H

namespace quorvane::lanes {

// The arctangent's steps keep about five vectors live a group, the cosine's
// and sine's about ten.
#if defined(__i386__)
// Eight vector registers in 32-bit mode, whatever the instruction set.
inline constexpr int kArctangentGroupsBaseline = 1;
inline constexpr int kArctangentGroupsAvx2 = 1;
inline constexpr int kArctangentGroupsAvx512 = 1;
inline constexpr int kCosineSineGroupsBaseline = 1;
inline constexpr int kCosineSineGroupsAvx2 = 1;
inline constexpr int kCosineSineGroupsAvx512 = 1;
#elif defined(__aarch64__)
// Thirty-two NEON registers (the cosine's and sine's two groups are not
// measured on an Arm processor).
inline constexpr int kArctangentGroupsBaseline = 3;
inline constexpr int kCosineSineGroupsBaseline = 2;
#elif defined(__wasm__)
// SIMD128 in node (V8): one group of cosines and sines, as on SSE2, not
// measured there.
inline constexpr int kArctangentGroupsBaseline = 3;
inline constexpr int kCosineSineGroupsBaseline = 1;
#else
// Sixteen registers for SSE2 and AVX2, thirty-two for AVX-512. The cosine
// and sine spill with more than one
// group; measured on a Zen processor, SSE2 is fastest with one group, AVX2
// with three (7.5 ns a value against 8.1 with one). Measured on Zen 5
// (family 1Ah, full-width AVX-512), four runs each of the cosine and sine
// with 1, 2, 3 and 4 groups: 3.16-3.44, 2.94-3.45, 2.98-3.64 and 2.98-3.43 ns
// a value (an earlier session's one run: 3.06, 2.73, 2.67, 2.70), so one
// group is slowest and two to four lie within the runs' spread; two are
// kept. The arctangent took 0.92 ns a value with four groups against 1.00
// with three.
inline constexpr int kArctangentGroupsBaseline = 3;
inline constexpr int kArctangentGroupsAvx2 = 3;
inline constexpr int kArctangentGroupsAvx512 = 4;
inline constexpr int kCosineSineGroupsBaseline = 1;
inline constexpr int kCosineSineGroupsAvx2 = 3;
inline constexpr int kCosineSineGroupsAvx512 = 2;
#endif

}  // namespace quorvane::lanes

#endif
