// <immintrin.h> for the AVX-512 translation units. GCC 12's own AVX-512
// header reads an undefined vector in intrinsics such as _mm512_min_pd on
// purpose (the lanes it leaves are overwritten), and -Wmaybe-uninitialized
// reports it at the header's lines wherever they are inlined: the warning is
// silenced for that header alone. (Clang has no such warning.)
#ifndef QUORVANE_MATH_AVX512_INTRINSICS_H
#define QUORVANE_MATH_AVX512_INTRINSICS_H

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif

#endif
