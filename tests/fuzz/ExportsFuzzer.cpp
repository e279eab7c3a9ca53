// libFuzzer target: each export, on every kernel, against the literal
// reference, bit for bit, with guard bands around the output. The input
// decides the arguments and the samples (raw float bits: NaN, infinities,
// subnormals, huge and tiny values), so that nothing a host can pass is left
// out. Under AddressSanitizer a read outside the `count` samples fails too.
//
// Input: byte 0 flags, bytes 1-2 the period, bytes 3-4 how far count falls
// short of the samples, then the samples, four bytes each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "exports/IndicatorSeries.h"
#include "phasor/kernel/PhasorKernel.h"
#include "quorvane.h"
#include "tests/reference/ReferenceIndicators.h"

namespace {

constexpr size_t kGuard = 16;
constexpr uint32_t kSentinel = 0x7FC0DEADu;
constexpr size_t kMostSamples = 600;

using Series = void (*)(const float *, int32_t, int32_t, float *);
using KernelSeries = void (*)(const float *, int32_t, int32_t, float *, quorvane::InstructionSet);

void ReferenceCyclePeriods(const float *input, int32_t period, int32_t count, float *output) {
  (void)reference::CyclePeriods(input, period, count, output);
}

void WriteCyclePeriodsChecked(const float *input, int32_t period, int32_t count, float *output,
                              quorvane::InstructionSet kernel) {
  if (kernel == quorvane::InstructionSet::Fastest) {
    if (CyclePeriods(input, period, count, output) != count) __builtin_trap();
  } else {
    quorvane::WriteCyclePeriods(input, period, count, output, kernel);
  }
}

struct Pair {
  Series reference;
  KernelSeries library;
};

const Pair kPairs[] = {
    {reference::PhasorIndicator, quorvane::WritePhasorIndicator},
    {ReferenceCyclePeriods, WriteCyclePeriodsChecked},
    {reference::TrendState, quorvane::WriteTrendState},
};

std::vector<float> Guarded(size_t count) {
  float sentinel;
  std::memcpy(&sentinel, &kSentinel, sizeof sentinel);
  return std::vector<float>(count + 2 * kGuard, sentinel);
}

void ExpectSame(const std::vector<float> &a, const std::vector<float> &b) {
  if (a.size() != b.size()) __builtin_trap();
  if (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const uint8_t flags = data[0];
  int16_t period16;
  uint16_t shortfall;
  std::memcpy(&period16, data + 1, sizeof period16);
  std::memcpy(&shortfall, data + 3, sizeof shortfall);
  size_t samples = (size - 5) / sizeof(float);
  if (samples > kMostSamples) samples = kMostSamples;

  int32_t period;
  switch (flags & 3) {
    case 0: period = period16 % 700; break;
    case 1: period = std::numeric_limits<int32_t>::max() - (period16 & 3); break;
    case 2: period = std::numeric_limits<int32_t>::min() + (period16 & 3); break;
    default: period = static_cast<int32_t>(samples) - 1 - (period16 & 3); break;
  }
  // Long windows cost the reference dearly: keep their series short.
  if (period > 64 && samples > static_cast<size_t>(period) + 40) samples = static_cast<size_t>(period) + 40;
  std::vector<float> input(samples);
  if (samples > 0) std::memcpy(input.data(), data + 5, samples * sizeof(float));
  if (flags & 8) {
    // Long runs of one value, as a halted market writes them.
    for (size_t i = 1; i < samples; ++i) {
      if ((i / 16) % 2 == 0) input[i] = input[i - 1];
    }
  }
  const int32_t count = static_cast<int32_t>(samples) - static_cast<int32_t>(shortfall % (samples + 4));
  // The array holds exactly `count` samples, so that any read past it is caught.
  input.resize(count > 0 ? static_cast<size_t>(count) : 0);
  const size_t n = input.size();

  std::vector<quorvane::InstructionSet> kernels = {quorvane::InstructionSet::Fastest,
                                                   quorvane::InstructionSet::Baseline};
  if (quorvane::Avx2Usable()) kernels.push_back(quorvane::InstructionSet::Avx2);
  if (quorvane::Avx512Usable()) kernels.push_back(quorvane::InstructionSet::Avx512);

  for (const Pair &pair : kPairs) {
    if (flags & 4) {
      // In place: the output is the input.
      std::vector<float> expected = input;
      pair.reference(expected.data(), period, count, expected.data());
      for (quorvane::InstructionSet kernel : kernels) {
        std::vector<float> actual = input;
        pair.library(actual.data(), period, count, actual.data(), kernel);
        ExpectSame(expected, actual);
      }
      continue;
    }
    std::vector<float> expected = Guarded(n);
    pair.reference(input.data(), period, count, expected.data() + kGuard);
    for (quorvane::InstructionSet kernel : kernels) {
      std::vector<float> actual = Guarded(n);
      pair.library(input.data(), period, count, actual.data() + kGuard, kernel);
      ExpectSame(expected, actual);
    }
  }
  return 0;
}
