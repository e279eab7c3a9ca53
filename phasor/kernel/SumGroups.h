// How many vectors of windows the phasor kernel's window sums keep in flight
// at once, per instruction set and target. Independent vectors hide the
// latency of each addition behind the others; more of them than the registers
// hold would spill to the stack on every step. None of these counts changes a
// bit of any result: every lane does the same operations in the same order
// whatever the count.
#ifndef QUORVANE_PHASOR_KERNEL_SUM_GROUPS_H
#define QUORVANE_PHASOR_KERNEL_SUM_GROUPS_H

namespace quorvane::lanes {

// The window sums hold four sums for each vector of windows, and one sample
// and the two reference values besides: 4 g + 3 registers for g groups.
#if defined(__i386__)
// Eight vector registers in 32-bit mode, whatever the instruction set.
inline constexpr int kSumGroupsBaseline = 1;
inline constexpr int kSumGroupsAvx2 = 1;
inline constexpr int kSumGroupsAvx512 = 1;
#elif defined(__aarch64__)
// Thirty-two NEON registers.
inline constexpr int kSumGroupsBaseline = 6;
#elif defined(__wasm__)
// SIMD128 in node (V8): two groups ran faster than three
// (web/bench/speed.mjs).
inline constexpr int kSumGroupsBaseline = 2;
#else
// Sixteen registers for SSE2 and AVX2 (4 x 3 + 3 = 15), thirty-two for
// AVX-512 (4 x 7 + 3 = 31).
inline constexpr int kSumGroupsBaseline = 3;
inline constexpr int kSumGroupsAvx2 = 3;
inline constexpr int kSumGroupsAvx512 = 7;
#endif

}  // namespace quorvane::lanes

#endif
