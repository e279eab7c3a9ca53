// Which instruction sets a translation unit meets, from the compiler's own
// macros: whether the target is x86, where the AVX2 and AVX-512 functions
// exist beside the baseline ones (the build compiles their files there and
// only there), and which set this file itself is compiled for.
#ifndef QUORVANE_MATH_INSTRUCTION_SET_H
#define QUORVANE_MATH_INSTRUCTION_SET_H

#if defined(__x86_64__) || defined(__i386__)
#  define QUORVANE_TARGET_X86 1
#endif

// The namespace of the set this file is compiled for: quorvane::avx512,
// quorvane::avx2 or quorvane::baseline (math/LaneOperations.h).
#if defined(__AVX512F__)
#  define QUORVANE_LANE_SET avx512
#elif defined(__AVX2__)
#  define QUORVANE_LANE_SET avx2
#else
#  define QUORVANE_LANE_SET baseline
#endif

#endif
