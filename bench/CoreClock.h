// The core clock, measured, for benchmarks that give cycles: hypervisors
// rarely lend the processor's counters.
#ifndef QUORVANE_BENCH_CORE_CLOCK_H
#define QUORVANE_BENCH_CORE_CLOCK_H

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "math/InstructionSet.h"

// The core clock in GHz: the fastest of several runs of a chain of dependent
// additions, each of which waits one cycle for the one before.
inline double MeasuredCoreClock() {
  constexpr uint64_t kAdditions = 200000000;
  double best = 0.0;
  for (int run = 0; run < 5; ++run) {
    uint64_t value = 0, rounds = kAdditions / 8;
    const auto start = std::chrono::steady_clock::now();
#if defined(QUORVANE_TARGET_X86)
    __asm__ volatile(
        "1:\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tdec %1\n\tjnz 1b"
        : "+r"(value), "+r"(rounds));
#elif defined(__aarch64__)
    __asm__ volatile(
        "1:\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
        "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tsubs %1, %1, #1\n\tb.ne 1b"
        : "+r"(value), "+r"(rounds)::"cc");
#else
    return 0.0;
#endif
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, static_cast<double>(kAdditions) / seconds * 1e-9);
  }
  return best;
}

#endif
