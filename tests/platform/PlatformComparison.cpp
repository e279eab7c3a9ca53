// Runs one fixed set of series through the three exports and through the
// angle chain in double precision, and writes the results, or compares them
// with the results another platform wrote:
//
//   quorvane_platform_comparison write FILE     (on the native platform)
//   quorvane_platform_comparison compare FILE   (on the other one)
//
// The library computes its cos, sin and atan itself, correctly rounded, with
// the same double operations on every target: every value must agree bit for
// bit, for every window, the two-sample window included (its second
// reference value lies next to a multiple of pi, where C runtimes' sines
// differ most).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane.h"
#include "tests/support/FloatBits.h"
#include "tests/support/TestSeries.h"
#include "tests/support/WindowAngle.h"

namespace {

constexpr int32_t kCount = 600;
constexpr uint32_t kUnwritten = 0x7FC0DEADu;

struct Case {
  std::string name;
  std::vector<float> input;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const double scale = seed % 3 == 0 ? 0.01 : seed % 3 == 1 ? 1.0 : 50.0;
    cases.push_back({"walk" + std::to_string(seed), testseries::RandomWalk(kCount, seed, 100.0 * scale, scale)});
  }
  for (double length : {7.0, 20.0, 37.5, 64.0}) {
    cases.push_back({"sine" + std::to_string(static_cast<int>(length * 10)), testseries::Sine(kCount, length)});
  }
  cases.push_back({"rising", testseries::Line(kCount, 10.0, 0.5)});
  cases.push_back({"falling", testseries::Line(kCount, 900.0, -1.0)});
  cases.push_back({"constant", testseries::Constant(kCount, 1.0f)});
  std::vector<float> gaps = testseries::RandomWalk(kCount, 99, 100.0, 1.0);
  for (size_t i = 50; i < gaps.size(); i += 97) gaps[i] = std::nanf("");
  gaps[300] = INFINITY;
  cases.push_back({"gaps", gaps});
  return cases;
}

const int32_t kPeriods[] = {2, 3, 5, 7, 10, 20, 50, 100, 130};

// The three exports, and the double angles that PhasorIndicator rounds to
// float, as two 32-bit halves each.
constexpr int kResults = 4;
const char *const kResultNames[kResults] = {"PhasorIndicator", "CyclePeriods", "TrendState", "double angles"};

using exact::Bits;
using exact::FloatFromBits;

// The angle chain in double precision, window by window: each window's angle
// from its own phasor and the angle before it, 0 through the warm-up.
std::vector<uint32_t> DoubleAngles(const std::vector<float> &input, int32_t period) {
  std::vector<uint32_t> halves;
  double angle = 0.0;
  for (int32_t newest = 0; newest < static_cast<int32_t>(input.size()); ++newest) {
    if (newest >= period - 1) angle = WindowAngle(input.data(), period, angle, newest);
    const uint64_t bits = Bits(angle);
    halves.push_back(static_cast<uint32_t>(bits >> 32));
    halves.push_back(static_cast<uint32_t>(bits));
  }
  return halves;
}

std::vector<uint32_t> Run(int e, const std::vector<float> &input, int32_t period) {
  if (e == 3) return DoubleAngles(input, period);
  std::vector<float> output(input.size(), FloatFromBits(kUnwritten));
  const int32_t count = static_cast<int32_t>(input.size());
  if (e == 0) PhasorIndicator(input.data(), period, count, output.data());
  if (e == 1) CyclePeriods(input.data(), period, count, output.data());
  if (e == 2) TrendState(input.data(), period, count, output.data());
  std::vector<uint32_t> bits;
  for (float value : output) bits.push_back(Bits(value));
  return bits;
}

void WriteBits(std::FILE *file, const std::vector<uint32_t> &values) {
  for (uint32_t value : values) std::fprintf(file, "%08" PRIx32 "\n", value);
}

// The file holds each case's input as well as its results: the other platform
// computes from exactly these floats, since its own sin would make other ones.
//   case NAME COUNT, then COUNT input values;
//   result PERIOD RESULT, then its values (COUNT floats, or COUNT doubles as
//   two halves each); all as hexadecimal bits.
int Write(const char *path) {
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  for (const Case &c : Cases()) {
    std::fprintf(file, "case %s %zu\n", c.name.c_str(), c.input.size());
    std::vector<uint32_t> input;
    for (float value : c.input) input.push_back(Bits(value));
    WriteBits(file, input);
    for (int32_t period : kPeriods) {
      for (int e = 0; e < kResults; ++e) {
        std::fprintf(file, "result %d %d\n", period, e);
        WriteBits(file, Run(e, c.input, period));
      }
    }
  }
  return std::fclose(file) == 0 ? 0 : 2;
}

bool ReadBits(std::FILE *file, size_t count, std::vector<uint32_t> &values) {
  values.resize(count);
  for (uint32_t &value : values) {
    if (std::fscanf(file, "%" SCNx32, &value) != 1) return false;
  }
  return true;
}

int Compare(const char *path) {
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  size_t values[kResults] = {}, differing[kResults] = {};
  size_t results = 0;
  char name[64];
  size_t count = 0;
  std::vector<uint32_t> inputBits, theirs;
  std::vector<float> input;
  for (;;) {
    int32_t period;
    int e;
    if (std::fscanf(file, " case %63s %zu", name, &count) == 2) {
      if (!ReadBits(file, count, inputBits)) break;
      input.clear();
      for (uint32_t bits : inputBits) input.push_back(FloatFromBits(bits));
      continue;
    }
    if (std::fscanf(file, " result %d %d", &period, &e) != 2 || e < 0 || e >= kResults) break;
    const std::vector<uint32_t> ours = Run(e, input, period);
    if (!ReadBits(file, ours.size(), theirs)) break;
    ++results;
    const size_t step = e == 3 ? 2 : 1;
    for (size_t i = 0; i < ours.size(); i += step) {
      ++values[e];
      const bool same = ours[i] == theirs[i] && (step == 1 || ours[i + 1] == theirs[i + 1]);
      if (same) continue;
      if (++differing[e] <= 3) {
        if (step == 1) {
          std::printf("DIFFER: %s, period %d, %s[%zu]: %a here, %a there\n", name, period, kResultNames[e], i,
                      static_cast<double>(FloatFromBits(ours[i])), static_cast<double>(FloatFromBits(theirs[i])));
        } else {
          std::printf("DIFFER: %s, period %d, %s[%zu]: %08" PRIx32 "%08" PRIx32 " here, %08" PRIx32 "%08" PRIx32
                      " there\n",
                      name, period, kResultNames[e], i / 2, ours[i], ours[i + 1], theirs[i], theirs[i + 1]);
        }
      }
    }
  }
  const bool complete = std::feof(file) != 0 && results > 0;
  std::fclose(file);
  if (!complete) {
    std::printf("FAILED: %s is not a complete results file\n", path);
    return 1;
  }
  size_t failures = 0;
  for (int e = 0; e < kResults; ++e) {
    std::printf("  %-16s %6zu of %6zu values differ\n", kResultNames[e], differing[e], values[e]);
    failures += differing[e];
  }
  std::printf("%s\n", failures == 0 ? "identical" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2]);
  std::fprintf(stderr, "usage: %s write|compare FILE\n", argv[0]);
  return 2;
}
