// Replays the MPFR oracle's cases on this target, without MPFR: each case
// through Cosine, Sine or Arctangent, bit for bit (the cosine and sine cases
// through CosineAndSine too), and the cases of each function through every
// array function that computes it (MathLanes.h: the baseline, AVX2 and
// AVX-512 where the processor runs them, and the eight-lane bodies on this
// target's own vector unit) in runs of every length 0..33 from every start
// 0..3 of a buffer (so every tail and misalignment of the lanes and their
// groups is met), once over the whole array, and once in place (the cosine
// cases in place over the cosines, the sine cases over the sines). Guard values around
// each run must stay as they were. The worst-case lists beside the
// functions (math/*WorstCases.txt, see WorstCaseList.h) are replayed the
// same way, on every target.
//
//   quorvane_math_check [CASES_FILE] [--list WORST_CASE_LIST]...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MathCases.h"
#include "MathLanes.h"
#include "WorstCaseList.h"
#include "math/CorrectlyRoundedMath.h"

namespace {

using mathcases::Bits;
using mathcases::DoubleFromBits;
using mathcases::Function;
namespace qm = quorvane::math;

struct Counts {
  int64_t checked = 0;
  int64_t mismatches = 0;
};

void Report(Counts &counts, const char *what, double x, uint64_t got, uint64_t expected) {
  ++counts.mismatches;
  if (counts.mismatches <= 20) {
    std::printf("MISMATCH %s(%a): got %a, expected %a\n", what, x, DoubleFromBits(got), DoubleFromBits(expected));
  }
}

Counts CheckScalar(const std::vector<mathcases::Case> &cases) {
  Counts counts;
  for (const mathcases::Case &c : cases) {
    const double x = DoubleFromBits(c.argument);
    const double got = mathcases::Evaluate(c.function, x);
    ++counts.checked;
    if (!mathcases::SameResult(Bits(got), c.expected))
      Report(counts, mathcases::Name(c.function), x, Bits(got), c.expected);
    if (c.function == Function::kArctangent) continue;
    // The same value through CosineAndSine, which works out both at once.
    double cosine, sine;
    qm::CosineAndSine(x, cosine, sine);
    const double both = c.function == Function::kCosine ? cosine : sine;
    ++counts.checked;
    if (!mathcases::SameResult(Bits(both), c.expected)) Report(counts, "CosineAndSine", x, Bits(both), c.expected);
  }
  return counts;
}

// The short runs start every `spacing` runs' length along the cases.
template <typename Function>
Counts CheckArray(const char *name, Function function, const std::vector<double> &x,
                  const std::vector<uint64_t> &expected, size_t spacing) {
  Counts counts;
  constexpr double kGuard = -1234.5;
  constexpr int kMaxRun = 33, kMaxStart = 3, kPad = 8;
  std::vector<double> in(kMaxRun + kMaxStart + 2 * kPad), out(in.size());
  for (int32_t n = 0; n <= kMaxRun; ++n) {
    for (int start = 0; start <= kMaxStart; ++start) {
      for (size_t first = 0; first + static_cast<size_t>(n) <= x.size();
           first += static_cast<size_t>(n ? n : 1) * spacing) {
        std::fill(in.begin(), in.end(), kGuard);
        std::fill(out.begin(), out.end(), kGuard);
        const size_t at = static_cast<size_t>(kPad + start);
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(first), x.begin() + static_cast<std::ptrdiff_t>(first) + n,
                  in.begin() + static_cast<std::ptrdiff_t>(at));
        function(in.data() + at, out.data() + at, n);
        for (size_t i = 0; i < out.size(); ++i) {
          const bool inside = i >= at && i < at + static_cast<size_t>(n);
          ++counts.checked;
          if (inside) {
            if (!mathcases::SameResult(Bits(out[i]), expected[first + i - at])) {
              Report(counts, name, in[i], Bits(out[i]), expected[first + i - at]);
            }
          } else if (Bits(out[i]) != Bits(kGuard)) {
            Report(counts, "guard value after", static_cast<double>(n), Bits(out[i]), Bits(kGuard));
          }
        }
      }
      if (n == 0) break;  // nothing to move
    }
  }
  // All at once, then in place.
  std::vector<double> all(x.size());
  function(x.data(), all.data(), static_cast<int32_t>(x.size()));
  std::vector<double> inPlace = x;
  function(inPlace.data(), inPlace.data(), static_cast<int32_t>(x.size()));
  for (size_t i = 0; i < x.size(); ++i) {
    counts.checked += 2;
    if (!mathcases::SameResult(Bits(all[i]), expected[i])) Report(counts, name, x[i], Bits(all[i]), expected[i]);
    if (!mathcases::SameResult(Bits(inPlace[i]), expected[i]))
      Report(counts, name, x[i], Bits(inPlace[i]), expected[i]);
  }
  return counts;
}

}  // namespace

int main(int argc, char **argv) {
  const char *casesPath = nullptr;
  std::vector<const char *> lists;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
      lists.push_back(argv[++i]);
    } else if (argv[i][0] != '-' && casesPath == nullptr) {
      casesPath = argv[i];
    } else {
      casesPath = nullptr;
      lists.clear();
      break;
    }
  }
  if (casesPath == nullptr && lists.empty()) {
    std::fprintf(stderr, "usage: %s [CASES_FILE] [--list WORST_CASE_LIST]...\n", argv[0]);
    return 2;
  }
  std::vector<mathcases::Case> cases;
  if (casesPath != nullptr && (!mathcases::Read(casesPath, cases) || cases.empty())) {
    std::printf("FAILED: cannot read cases from %s (written by the native build's math_oracle test)\n", casesPath);
    return 1;
  }
  for (const char *list : lists) {
    std::vector<mathcases::ListedCase> listed;
    std::string error;
    if (!mathcases::ReadWorstCaseList(list, listed, error)) {
      std::printf("FAILED: %s\n", error.c_str());
      return 1;
    }
    for (const mathcases::ListedCase &l : listed) cases.push_back(l.c);
    std::printf("%-24s %10zu cases from %s\n", "worst-case list", listed.size(), list);
  }
  // The arguments and results of each function.
  std::vector<double> x[3];
  std::vector<uint64_t> expected[3];
  for (const mathcases::Case &c : cases) {
    const int f = static_cast<int>(c.function);
    x[f].push_back(DoubleFromBits(c.argument));
    expected[f].push_back(c.expected);
  }
  const int atan = static_cast<int>(Function::kArctangent);

  bool failed = false;
  const Counts scalar = CheckScalar(cases);
  std::printf("%-24s %10lld checked, %lld mismatches\n", "scalar functions", static_cast<long long>(scalar.checked),
              static_cast<long long>(scalar.mismatches));
  failed |= scalar.mismatches != 0;
  for (const mathlanes::ArrayFunctionUnderTest &f : mathlanes::ArrayFunctions()) {
    if (!f.usable) {
      std::printf("%-24s skipped: this processor or its operating system does not run it\n", f.name);
      continue;
    }
    const Counts counts = CheckArray(f.name, f.function, x[atan], expected[atan], 7);
    std::printf("%-24s %10lld checked, %lld mismatches\n", f.name, static_cast<long long>(counts.checked),
                static_cast<long long>(counts.mismatches));
    failed |= counts.mismatches != 0;
  }
  for (const mathlanes::CosineSineFunctionUnderTest &f : mathlanes::CosineSineFunctions()) {
    if (!f.usable) {
      std::printf("%-24s skipped: this processor or its operating system does not run it\n", f.name);
      continue;
    }
    // The function's cosines (its sines to scratch), then its sines. Each
    // has about as many cases as the arctangent, so the short runs start
    // twice as far apart: the two take the arctangent's time.
    const qm::CosinesAndSinesFunction lanes = f.function;
    const int cos = static_cast<int>(Function::kCosine), sin = static_cast<int>(Function::kSine);
    std::vector<double> other(std::max(x[cos].size(), x[sin].size()));
    const auto cosines = [lanes, &other](const double *in, double *out, int32_t n) { lanes(in, out, other.data(), n); };
    const auto sines = [lanes, &other](const double *in, double *out, int32_t n) { lanes(in, other.data(), out, n); };
    Counts counts = CheckArray((std::string(f.name) + " cosines").c_str(), cosines, x[cos], expected[cos], 14);
    const Counts sineCounts = CheckArray((std::string(f.name) + " sines").c_str(), sines, x[sin], expected[sin], 14);
    counts.checked += sineCounts.checked;
    counts.mismatches += sineCounts.mismatches;
    std::printf("%-24s %10lld checked, %lld mismatches\n", f.name, static_cast<long long>(counts.checked),
                static_cast<long long>(counts.mismatches));
    failed |= counts.mismatches != 0;
  }
  std::printf("%s\n", failed ? "FAILED" : "PASSED");
  return failed ? 1 : 0;
}
