// Runs one fixed set of series through the three exports and writes the
// results, or compares them with the results another platform wrote:
//
//   quorvane_platform_comparison write FILE     (on the native platform)
//   quorvane_platform_comparison compare FILE   (on the other one)
//
// Values that the rules make exact must agree bit for bit: the warm-up, the
// angles held at their starting 0, and every cycle period and trend state for
// windows of 3 samples or more. Other angles may differ in their last bits
// where the two C runtimes' cos, sin or atan differ; their difference is
// bounded and reported. Windows of 2 samples are reported on their own: their
// second reference value lies next to a multiple of pi, where the runtimes'
// sines differ most.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane.h"
#include "support/TestSeries.h"

namespace {

constexpr int32_t kCount = 600;
constexpr uint32_t kUnwritten = 0x7FC0DEADu;
constexpr double kAngleBound = 1e-3;  // degrees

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

const int32_t kPeriods[] = {2, 3, 5, 10, 20, 50, 100};
const char *const kExportNames[] = {"PhasorIndicator", "CyclePeriods", "TrendState"};

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void Run(int e, const std::vector<float> &input, int32_t period, std::vector<float> &output) {
  output.assign(input.size(), FromBits(kUnwritten));
  const int32_t count = static_cast<int32_t>(input.size());
  if (e == 0) PhasorIndicator(input.data(), period, count, output.data());
  if (e == 1) CyclePeriods(input.data(), period, count, output.data());
  if (e == 2) TrendState(input.data(), period, count, output.data());
}

void WriteValues(std::FILE *file, const std::vector<float> &values) {
  for (float value : values) std::fprintf(file, "%08" PRIx32 "\n", Bits(value));
}

// The file holds each case's input as well as its results: the other platform
// computes from exactly these floats, since its own sin would make other ones.
//   case NAME COUNT, then COUNT input values;
//   result PERIOD EXPORT, then COUNT output values; all as hexadecimal bits.
int Write(const char *path) {
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  std::vector<float> output;
  for (const Case &c : Cases()) {
    std::fprintf(file, "case %s %zu\n", c.name.c_str(), c.input.size());
    WriteValues(file, c.input);
    for (int32_t period : kPeriods) {
      for (int e = 0; e < 3; ++e) {
        Run(e, c.input, period, output);
        std::fprintf(file, "result %d %d\n", period, e);
        WriteValues(file, output);
      }
    }
  }
  return std::fclose(file) == 0 ? 0 : 2;
}

bool ReadValues(std::FILE *file, size_t count, std::vector<float> &values) {
  values.resize(count);
  for (float &value : values) {
    uint32_t bits;
    if (std::fscanf(file, "%" SCNx32, &bits) != 1) return false;
    value = FromBits(bits);
  }
  return true;
}

struct Tally {
  size_t values = 0, differing = 0;
  double largest = 0.0;
};

int Compare(const char *path) {
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  Tally tallies[2][3];  // [window of 2 samples, or of 3 and more][export]
  size_t failures = 0, results = 0;
  char name[64];
  size_t count = 0;
  std::vector<float> input, theirs, ours;
  for (;;) {
    int32_t period;
    int e;
    if (std::fscanf(file, " case %63s %zu", name, &count) == 2) {
      if (!ReadValues(file, count, input)) break;
      continue;
    }
    if (std::fscanf(file, " result %d %d", &period, &e) != 2 || e < 0 || e > 2) break;
    if (!ReadValues(file, count, theirs)) break;
    ++results;
    Run(e, input, period, ours);
    Tally &tally = tallies[period > 2][e];
    for (size_t i = 0; i < count; ++i) {
      const uint32_t a = Bits(ours[i]), b = Bits(theirs[i]);
      ++tally.values;
      if (a == b) continue;
      ++tally.differing;
      const double difference = std::fabs(static_cast<double>(ours[i]) - static_cast<double>(theirs[i]));
      if (difference > tally.largest || std::isnan(difference)) tally.largest = difference;
      const bool mustBeExact = e != 0 || a == kUnwritten || b == kUnwritten || ours[i] == 0.0f ||
                               theirs[i] == 0.0f;
      if (period > 2 && (mustBeExact || !(difference <= kAngleBound)) && ++failures <= 10) {
        std::printf("FAILED: %s, period %d, %s[%zu]: %a here, %a there\n", name, period, kExportNames[e], i,
                    static_cast<double>(ours[i]), static_cast<double>(theirs[i]));
      }
    }
  }
  const bool complete = std::feof(file) != 0 && results > 0;
  std::fclose(file);
  if (!complete) {
    std::printf("FAILED: %s is not a complete results file\n", path);
    return 1;
  }
  for (int wide = 1; wide >= 0; --wide) {
    std::printf("%s:\n", wide ? "windows of 3 samples and more" : "windows of 2 samples");
    for (int e = 0; e < 3; ++e) {
      const Tally &t = tallies[wide][e];
      std::printf("  %-16s %6zu of %6zu values differ, by %.3g at most\n", kExportNames[e], t.differing,
                  t.values, t.largest);
    }
  }
  std::printf("%s\n", failures == 0 ? "agree" : "FAILED");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2]);
  std::fprintf(stderr, "usage: %s write|compare FILE\n", argv[0]);
  return 2;
}
