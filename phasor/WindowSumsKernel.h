// The window-sum kernel, compiled once per instruction set (see
// WindowSumsBaseline.cpp and WindowSumsAvx2.cpp). Consecutive windows sit in
// the lanes of a vector: at window position p, the windows ending at i, i+1,
// ... read samples i-p+1, i-p+2, ..., which lie side by side in memory. Each
// lane sums only its own window, position after position, so that every lane
// rounds exactly as the plain one-window loop does; nothing is reassociated.
//
// Everything here has internal linkage: the two translation units compile it
// with different instruction sets, and the linker must never merge them.
#ifndef QUORVANE_PHASOR_WINDOW_SUMS_KERNEL_H
#define QUORVANE_PHASOR_WINDOW_SUMS_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "WindowSums.h"

namespace quorvane {
namespace {

// GCC's vector types, which the compiler maps onto the target's vector unit.
template <int Lanes>
struct LaneTypes;
template <>
struct LaneTypes<2> {
  typedef double Doubles __attribute__((vector_size(16)));
  typedef float Floats __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef float Floats __attribute__((vector_size(16)));
};

// Lanes: doubles a vector; Groups: vectors of windows kept in registers.
template <int Lanes, int Groups>
void AccumulateInLanes(const float *input, int32_t newest, int32_t windows, int32_t firstPosition,
                       int32_t length, const double *cosine, const double *negatedSine,
                       WindowSums &sums) {
  using Doubles = typename LaneTypes<Lanes>::Doubles;
  using Floats = typename LaneTypes<Lanes>::Floats;
  constexpr int32_t kWidth = Lanes * Groups;

  // The sample at firstPosition of window j, the window ending at newest + j.
  const float *const start = input + (static_cast<std::ptrdiff_t>(newest) - (firstPosition - 1));

  int32_t j = 0;
  for (; j + kWidth <= windows; j += kWidth) {
    Doubles sx[Groups], sxx[Groups], sxc[Groups], sxs[Groups];
    for (int g = 0; g < Groups; ++g) {
      const size_t at = static_cast<size_t>(j + g * Lanes);
      std::memcpy(&sx[g], &sums.sx[at], sizeof(Doubles));
      std::memcpy(&sxx[g], &sums.sxx[at], sizeof(Doubles));
      std::memcpy(&sxc[g], &sums.sxCosine[at], sizeof(Doubles));
      std::memcpy(&sxs[g], &sums.sxNegatedSine[at], sizeof(Doubles));
    }
    const float *samples = start + j;
    for (int32_t q = 0; q < length; ++q, --samples) {
      const double c = cosine[q];
      const double s = negatedSine[q];
      for (int g = 0; g < Groups; ++g) {
        Floats narrow;
        std::memcpy(&narrow, samples + g * Lanes, sizeof narrow);
        const Doubles x = __builtin_convertvector(narrow, Doubles);
        sx[g] += x;
        sxx[g] += x * x;
        sxc[g] += x * c;
        sxs[g] += x * s;
      }
    }
    for (int g = 0; g < Groups; ++g) {
      const size_t at = static_cast<size_t>(j + g * Lanes);
      std::memcpy(&sums.sx[at], &sx[g], sizeof(Doubles));
      std::memcpy(&sums.sxx[at], &sxx[g], sizeof(Doubles));
      std::memcpy(&sums.sxCosine[at], &sxc[g], sizeof(Doubles));
      std::memcpy(&sums.sxNegatedSine[at], &sxs[g], sizeof(Doubles));
    }
  }

  // The windows left over, one at a time, in the same order.
  for (; j < windows; ++j) {
    const size_t at = static_cast<size_t>(j);
    double sx = sums.sx[at], sxx = sums.sxx[at], sxc = sums.sxCosine[at], sxs = sums.sxNegatedSine[at];
    const float *samples = start + j;
    for (int32_t q = 0; q < length; ++q, --samples) {
      const double x = static_cast<double>(*samples);
      sx += x;
      sxx += x * x;
      sxc += x * cosine[q];
      sxs += x * negatedSine[q];
    }
    sums.sx[at] = sx;
    sums.sxx[at] = sxx;
    sums.sxCosine[at] = sxc;
    sums.sxNegatedSine[at] = sxs;
  }
}

}  // namespace
}  // namespace quorvane

#endif
