// Compares Cosine, Sine and Arctangent with MPFR (mpfr_cos, mpfr_sin,
// mpfr_atan at 53 bits, round to nearest, with the exponent range and
// subnormalisation of IEEE doubles) on:
//   - random arguments: random bit patterns, uniform in [-4, 4] (atan) or
//     [0, 7] (cos, sin), and spread logarithmically over the exponents;
//   - every reference phase (k * 6.283185307) / n, 0 <= k < n, of every
//     window n from 1 to 3000, computed as ReferencePhase does;
//   - the table points and reduction boundaries of both methods and their
//     neighbours up to 4 ulps away;
//   - special values and the thresholds of the short cuts;
//   - hard-to-round arguments, found here by scanning runs of consecutive
//     doubles for the exact values nearest to a midpoint between two doubles.
// The cosine and sine arguments go through CosineAndSine as well, and the
// arguments of each function through every array function that computes it
// (the baseline, AVX2 and AVX-512 lanes where the processor runs them, and
// the eight-lane bodies on this target's own vector unit), one call over
// them all.
// It also checks the methods themselves: each fast path agrees with its
// accurate path wherever its rounding test passes, the tests fail on some
// arguments (so the accurate paths are exercised; for the arctangent on
// hard cases), the fast paths' errors stay within the bounds the tests
// assume, and the triple-double values stay within 2^-140. Exit status 1 on any mismatch or failed check.
//
//   quorvane_math_oracle [--count N] [--hard N] [--windows N] [--threads N] [--seed N]
//                        [--write-cases FILE] [--case-limit N]
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MathCases.h"
#include "MathLanes.h"
#include "MpfrFunctions.h"
#include "math/CorrectlyRoundedMath.h"
#include "math/MathInternals.h"
#include "phasor/ReferenceWave.h"

namespace {

using mathcases::Bits;
using mathcases::DoubleFromBits;
using mathcases::Function;
namespace qm = quorvane::math;

// The chosen categories come after the many.
enum Category : uint8_t { kRandomBits, kUniform, kLogarithmic, kPhases, kTablePoints, kSpecial, kHard, kCategories };
const char *const kCategoryNames[kCategories] = {"random bits",  "uniform",        "logarithmic", "reference phases",
                                                 "table points", "special values", "hard cases"};

struct Argument {
  Function function;
  Category category;
  double x;
};

struct Options {
  int64_t count = 1000000;
  int64_t hard = 1 << 18;
  int32_t windows = 3000;
  int threads = 4;
  uint64_t seed = 20261222;
  const char *casesPath = nullptr;
  int64_t caseLimit = 40000;
};

double Next(double x, int steps) {
  for (int i = 0; i < steps; ++i) x = std::nextafter(x, std::numeric_limits<double>::infinity());
  for (int i = 0; i > steps; --i) x = std::nextafter(x, -std::numeric_limits<double>::infinity());
  return x;
}

void WithNeighbours(std::vector<Argument> &args, Function f, Category category, double x, int ulps = 4) {
  for (int s = -ulps; s <= ulps; ++s) args.push_back({f, category, Next(x, s)});
}

// ---- MPFR ----------------------------------------------------------------

using mpfrfunctions::Expected;
using mpfrfunctions::Precise;
using mpfrfunctions::UseDoubleExponentRange;

// log2 of |sum(parts) - exact| / |exact|; -1000 for an exact match.
double RelativeErrorLog2(const double *parts, int count, mpfr_t exact, mpfr_t scratch) {
  mpfr_set_d(scratch, parts[0], MPFR_RNDN);
  for (int i = 1; i < count; ++i) mpfr_add_d(scratch, scratch, parts[i], MPFR_RNDN);
  mpfr_sub(scratch, scratch, exact, MPFR_RNDN);
  if (mpfr_zero_p(scratch)) return -1000.0;
  mpfr_div(scratch, scratch, exact, MPFR_RNDN);
  mpfr_abs(scratch, scratch, MPFR_RNDN);
  long exponent;
  const double mantissa = mpfr_get_d_2exp(&exponent, scratch, MPFR_RNDN);
  return std::log2(mantissa) + static_cast<double>(exponent);
}

// Distance of the exact value from the nearest midpoint between doubles, in
// ulps of the result (0 .. 0.5).
double MidpointDistance(Function f, double x, mpfr_t in, mpfr_t out) {
  Precise(f, x, in, out);
  if (!mpfr_number_p(out) || mpfr_zero_p(out)) return 1.0;
  mpfr_exp_t exponent = mpfr_get_exp(out);           // value = 0.1xxx * 2^exponent
  mpfr_mul_2si(out, out, 53 - exponent, MPFR_RNDN);  // now in [2^52, 2^53): units of one ulp
  mpfr_abs(out, out, MPFR_RNDN);
  mpfr_frac(out, out, MPFR_RNDN);
  const double fraction = mpfr_get_d(out, MPFR_RNDN);
  return std::fabs(fraction - 0.5);
}

// ---- arguments -------------------------------------------------------------

void RandomArguments(std::vector<Argument> &args, const Options &options) {
  std::mt19937_64 random(options.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int64_t i = 0; i < options.count; ++i) {
    args.push_back({Function::kArctangent, kRandomBits, DoubleFromBits(random())});
    args.push_back({Function::kArctangent, kUniform, -4.0 + 8.0 * unit(random)});
    const double e = -1074.0 + 2098.0 * unit(random);
    const double m = std::exp2(e);
    args.push_back({Function::kArctangent, kLogarithmic, (random() & 1) ? -m : m});
  }
  for (Function f : {Function::kCosine, Function::kSine}) {
    for (int64_t i = 0; i < options.count / 2; ++i) {
      // Random bit patterns below 7: the exponent range of [0, 7] in full.
      double x;
      do {
        x = DoubleFromBits(random() & ~(UINT64_C(1) << 63));
      } while (!(x <= 7.0));
      args.push_back({f, kRandomBits, x});
      args.push_back({f, kUniform, 7.0 * unit(random)});
      args.push_back({f, kLogarithmic, std::exp2(-60.0 + (60.0 + std::log2(7.0)) * unit(random))});
    }
  }
}

void PhaseArguments(std::vector<Argument> &args, const Options &options) {
  for (int32_t n = 1; n <= options.windows; ++n) {
    for (int32_t k = 0; k < n; ++k) {
      const double phase = quorvane::ReferencePhase(k + 1, static_cast<double>(n));
      args.push_back({Function::kCosine, kPhases, phase});
      args.push_back({Function::kSine, kPhases, phase});
    }
  }
}

void TableArguments(std::vector<Argument> &args) {
  const Function atan = Function::kArctangent;
  for (int i = 0; i <= 256; ++i) {
    const double c = i / 256.0;
    for (double sign : {1.0, -1.0}) {
      WithNeighbours(args, atan, kTablePoints, sign * c);                  // the points
      WithNeighbours(args, atan, kTablePoints, sign * (i + 0.5) / 256.0);  // where the point changes
      if (i > 0) WithNeighbours(args, atan, kTablePoints, sign * 256.0 / i);
      WithNeighbours(args, atan, kTablePoints, sign * 256.0 / (i + 0.5));
    }
  }
  WithNeighbours(args, atan, kTablePoints, 512.0, 8);
  // Cosine and sine: the points k pi/256 (fast path) and k pi/64 (accurate
  // path), the boundaries (k + 1/2) pi/256 and (k + 1/2) pi/64, and the
  // zeros and extremes of both.
  for (double n : {256.0, 64.0}) {
    for (int k = 0; k <= 572; ++k) {
      for (double offset : {0.0, 0.5}) {
        const double x = (k + offset) * (3.14159265358979323846 / n);
        if (x > 7.0) continue;
        for (Function f : {Function::kCosine, Function::kSine}) WithNeighbours(args, f, kTablePoints, x);
      }
    }
  }
  for (double x : {1.5707963267948966, 3.141592653589793, 4.71238898038469, 6.283185307179586, 6.283185307}) {
    for (Function f : {Function::kCosine, Function::kSine}) WithNeighbours(args, f, kTablePoints, x, 16);
  }
}

void SpecialArguments(std::vector<Argument> &args) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0,
                             4.9406564584124654e-324,
                             2.2250738585072009e-308,
                             2.2250738585072014e-308,
                             1e-300,
                             1.0,
                             2.0,
                             1e300,
                             1.7976931348623157e308,
                             inf,
                             nan};
  for (double x : specials) {
    args.push_back({Function::kArctangent, kSpecial, x});
    args.push_back({Function::kArctangent, kSpecial, -x});
  }
  for (double threshold : {0x1p-27, 0x1p-26, 0x1.bb67ae8584caap-27 /* sqrt(3) 2^-27 */, 0x1p53, 0x1p54, 0x1p52}) {
    for (double sign : {1.0, -1.0}) WithNeighbours(args, Function::kArctangent, kSpecial, sign * threshold);
  }
  for (Function f : {Function::kCosine, Function::kSine}) {
    for (double x : {0.0, -0.0, 4.9406564584124654e-324, 2.2250738585072014e-308, 1e-300, 1e-20, 7.0, Next(7.0, 1),
                     -4.9406564584124654e-324, -1.0, 8.0, inf, -inf, nan}) {
      args.push_back({f, kSpecial, x});
    }
    WithNeighbours(args, f, kSpecial, 0x1p-27);
    WithNeighbours(args, f, kSpecial, 0x1p-26);
  }
}

// ---- running in threads ------------------------------------------------------

struct Tally {
  int64_t cases[3][kCategories] = {};
  int64_t mismatches[3][kCategories] = {};
  int64_t fastChecked = 0, unsettled = 0, unsettledHard = 0, disagreements = 0;
  int64_t trigChecked = 0, trigUnsettled = 0;
  double trigFastError = -1000.0;
  double fastError = -1000.0, accurateError[3] = {-1000.0, -1000.0, -1000.0};
  std::vector<std::string> messages;

  void Merge(const Tally &o) {
    for (int f = 0; f < 3; ++f) {
      for (int c = 0; c < kCategories; ++c) {
        cases[f][c] += o.cases[f][c];
        mismatches[f][c] += o.mismatches[f][c];
      }
      accurateError[f] = std::max(accurateError[f], o.accurateError[f]);
    }
    fastChecked += o.fastChecked;
    unsettled += o.unsettled;
    unsettledHard += o.unsettledHard;
    disagreements += o.disagreements;
    trigChecked += o.trigChecked;
    trigUnsettled += o.trigUnsettled;
    trigFastError = std::max(trigFastError, o.trigFastError);
    fastError = std::max(fastError, o.fastError);
    for (const std::string &m : o.messages) {
      if (messages.size() < 40) messages.push_back(m);
    }
  }
};

template <typename Work>
void InThreads(int threads, Work work) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&work, t] {
      work(t);
      mpfr_free_cache();  // the constants MPFR keeps for this thread
    });
  }
  for (std::thread &thread : pool) thread.join();
}

void Check(const std::vector<Argument> &args, const Options &options, Tally &total, std::vector<double> &expectedOut) {
  expectedOut.assign(args.size(), 0.0);
  std::mutex mutex;
  InThreads(options.threads, [&](int t) {
    UseDoubleExponentRange();
    mpfr_t in, out, precise, scratch;
    mpfr_init2(in, 53);
    mpfr_init2(out, 53);
    mpfr_init2(precise, 256);
    mpfr_init2(scratch, 400);
    Tally tally;
    for (size_t i = static_cast<size_t>(t); i < args.size(); i += static_cast<size_t>(options.threads)) {
      const Argument &arg = args[i];
      const int fi = static_cast<int>(arg.function);
      const double x = arg.x;
      const double got = mathcases::Evaluate(arg.function, x);
      const bool cosineOrSine = arg.function != Function::kArctangent;
      const bool inDomain = !cosineOrSine || (x >= 0.0 && x <= 7.0);
      const double expected = inDomain ? Expected(arg.function, x, in, out) : std::numeric_limits<double>::quiet_NaN();
      expectedOut[i] = expected;
      ++tally.cases[fi][arg.category];
      double both = got;  // the cosine's or sine's value through CosineAndSine
      if (cosineOrSine) {
        double cosine, sine;
        qm::CosineAndSine(x, cosine, sine);
        both = arg.function == Function::kCosine ? cosine : sine;
      }
      if (!mathcases::SameResult(got, expected) || !mathcases::SameResult(both, expected)) {
        ++tally.mismatches[fi][arg.category];
        char line[200];
        std::snprintf(line, sizeof line, "MISMATCH %s(%a) [%s]: got %a (%a through CosineAndSine), expected %a",
                      mathcases::Name(arg.function), x, kCategoryNames[arg.category], got, both, expected);
        if (tally.messages.size() < 40) tally.messages.push_back(line);
      }
      // The unrounded values are measured on every eighth of the many random
      // arguments and phases, and on all of the chosen ones.
      const bool measure = arg.category >= kTablePoints || i % 8 == 0;
      const double a = std::fabs(x);
      if (arg.function == Function::kArctangent && a >= 0x1p-27 && a <= 0x1p53) {
        double fast, hi, lo;
        const bool settled = qm::ArctangentFast(x, fast, hi, lo);
        const double accurate = qm::ArctangentAccurate(x);
        ++tally.fastChecked;
        if (!settled) {
          ++tally.unsettled;
          if (arg.category == kHard) ++tally.unsettledHard;
        } else if (!mathcases::SameResult(fast, accurate)) {
          ++tally.disagreements;
          char line[200];
          std::snprintf(line, sizeof line, "FAST/ACCURATE DISAGREE atan(%a): fast %a, accurate %a", x, fast, accurate);
          if (tally.messages.size() < 40) tally.messages.push_back(line);
        }
        if (!measure) continue;
        Precise(Function::kArctangent, a, in, precise);
        const double pair[2] = {hi, lo};
        tally.fastError = std::max(tally.fastError, RelativeErrorLog2(pair, 2, precise, scratch));
        const qm::TripleDouble v = qm::ArctangentValue(a);
        const double parts[3] = {v.v0, v.v1, v.v2};
        tally.accurateError[fi] = std::max(tally.accurateError[fi], RelativeErrorLog2(parts, 3, precise, scratch));
      }
      if (cosineOrSine && x >= 0x1p-27 && x <= 7.0) {
        const bool isCosine = arg.function == Function::kCosine;
        double fast, hi, lo, scale;
        const bool settled = qm::CosineSineFast(x, isCosine, fast, hi, lo, scale);
        ++tally.trigChecked;
        if (!settled) ++tally.trigUnsettled;
        // The accurate path costs as much as MPFR: it is measured where it
        // is used and on the measured subset.
        if (!measure && settled) continue;
        Precise(arg.function, x, in, precise);
        if (settled) {
          const double accurate = isCosine ? qm::CosineAccurate(x) : qm::SineAccurate(x);
          if (!mathcases::SameResult(fast, accurate)) {
            ++tally.disagreements;
            char line[200];
            std::snprintf(line, sizeof line, "FAST/ACCURATE DISAGREE %s(%a): fast %a, accurate %a",
                          mathcases::Name(arg.function), x, fast, accurate);
            if (tally.messages.size() < 40) tally.messages.push_back(line);
          }
          // The fast error relative to the scale of its bound.
          const double pair[2] = {hi, lo};
          const double relative = RelativeErrorLog2(pair, 2, precise, scratch);
          mpfr_abs(scratch, precise, MPFR_RNDN);
          long exponent;
          const double mantissa = mpfr_get_d_2exp(&exponent, scratch, MPFR_RNDN);
          const double scaled = relative + std::log2(mantissa) + static_cast<double>(exponent) - std::log2(scale);
          tally.trigFastError = std::max(tally.trigFastError, scaled);
        }
        const qm::TripleDouble v = isCosine ? qm::CosineValue(x) : qm::SineValue(x);
        const double parts[3] = {v.v0, v.v1, v.v2};
        tally.accurateError[fi] = std::max(tally.accurateError[fi], RelativeErrorLog2(parts, 3, precise, scratch));
      }
    }
    mpfr_clears(in, out, precise, scratch, static_cast<mpfr_ptr>(nullptr));
    std::lock_guard<std::mutex> lock(mutex);
    total.Merge(tally);
  });
}

// Scans runs of consecutive doubles from random starting points for the
// arguments whose exact value lies nearest to a midpoint; keeps the closest.
void HardArguments(std::vector<Argument> &args, const Options &options, double closest[3]) {
  struct Region {
    Function f;
    double low, high;  // starting points are spread logarithmically here
  };
  const Region regions[] = {{Function::kArctangent, 0x1p-24, 0x1p-8}, {Function::kArctangent, 0x1p-8, 1.0},
                            {Function::kArctangent, 1.0, 0x1p10},     {Function::kArctangent, 0x1p10, 0x1p53},
                            {Function::kCosine, 0x1p-12, 7.0},        {Function::kSine, 0x1p-12, 7.0}};
  constexpr int kRegions = sizeof regions / sizeof regions[0];
  constexpr int kRun = 4096;
  constexpr size_t kKeep = 64;
  struct Found {
    double distance;
    double x;
  };
  std::vector<Found> best[kRegions];
  std::mutex mutex;
  InThreads(options.threads, [&](int t) {
    UseDoubleExponentRange();
    mpfr_t in, out;
    mpfr_init2(in, 53);
    mpfr_init2(out, 160);
    std::mt19937_64 random(options.seed + 1000 + static_cast<uint64_t>(t));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < kRegions; ++r) {
      std::vector<Found> mine;
      const int64_t runs = options.hard / kRun / options.threads + 1;
      for (int64_t run = 0; run < runs; ++run) {
        const double start = std::exp2(std::log2(regions[r].low) +
                                       (std::log2(regions[r].high) - std::log2(regions[r].low)) * unit(random));
        double x = start;
        for (int i = 0; i < kRun; ++i, x = Next(x, 1)) {
          mine.push_back({MidpointDistance(regions[r].f, x, in, out), x});
        }
        std::sort(mine.begin(), mine.end(), [](const Found &p, const Found &q) { return p.distance < q.distance; });
        if (mine.size() > kKeep) mine.resize(kKeep);
      }
      std::lock_guard<std::mutex> lock(mutex);
      best[r].insert(best[r].end(), mine.begin(), mine.end());
    }
    mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
  });
  for (int r = 0; r < kRegions; ++r) {
    std::sort(best[r].begin(), best[r].end(), [](const Found &p, const Found &q) { return p.distance < q.distance; });
    if (best[r].size() > kKeep) best[r].resize(kKeep);
    const int fi = static_cast<int>(regions[r].f);
    for (const Found &found : best[r]) {
      closest[fi] = std::min(closest[fi], found.distance);
      args.push_back({regions[r].f, kHard, found.x});
      if (regions[r].f == Function::kArctangent) args.push_back({regions[r].f, kHard, -found.x});
    }
  }
}

bool ParseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const char *value = argv[++i];
    if (option == "--count") {
      options.count = std::atoll(value);
    } else if (option == "--hard") {
      options.hard = std::atoll(value);
    } else if (option == "--windows") {
      options.windows = std::atoi(value);
    } else if (option == "--threads") {
      options.threads = std::max(1, std::atoi(value));
    } else if (option == "--seed") {
      options.seed = std::strtoull(value, nullptr, 10);
    } else if (option == "--write-cases") {
      options.casesPath = value;
    } else if (option == "--case-limit") {
      options.caseLimit = std::atoll(value);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--count N] [--hard N] [--windows N] [--threads N] [--seed N] [--write-cases FILE] "
                 "[--case-limit N]\n",
                 argv[0]);
    return 2;
  }
  std::vector<Argument> args;
  RandomArguments(args, options);
  PhaseArguments(args, options);
  TableArguments(args);
  SpecialArguments(args);
  double closest[3] = {1.0, 1.0, 1.0};
  HardArguments(args, options, closest);

  Tally tally;
  std::vector<double> expected;
  Check(args, options, tally, expected);

  int64_t mismatches = 0;
  std::printf("%-11s %-17s %12s %10s\n", "function", "arguments", "cases", "mismatches");
  for (int f = 0; f < 3; ++f) {
    for (int c = 0; c < kCategories; ++c) {
      if (tally.cases[f][c] == 0) continue;
      std::printf("%-11s %-17s %12lld %10lld\n", mathcases::Name(static_cast<Function>(f)), kCategoryNames[c],
                  static_cast<long long>(tally.cases[f][c]), static_cast<long long>(tally.mismatches[f][c]));
      mismatches += tally.mismatches[f][c];
    }
  }
  for (const std::string &message : tally.messages) std::printf("%s\n", message.c_str());

  // The lanes against MPFR on every arctangent argument.
  std::vector<double> atanArguments, atanExpected;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].function != Function::kArctangent) continue;
    atanArguments.push_back(args[i].x);
    atanExpected.push_back(expected[i]);
  }
  bool lanesFailed = false;
  for (const mathlanes::ArrayFunctionUnderTest &f : mathlanes::ArrayFunctions()) {
    if (!f.usable) {
      std::printf("%-24s skipped: this processor or its operating system does not run it\n", f.name);
      continue;
    }
    std::vector<double> lanes(atanArguments.size());
    f.function(atanArguments.data(), lanes.data(), static_cast<int32_t>(lanes.size()));
    int64_t laneMismatches = 0;
    for (size_t i = 0; i < lanes.size(); ++i) {
      if (mathcases::SameResult(lanes[i], atanExpected[i])) continue;
      if (++laneMismatches <= 10) {
        std::printf("MISMATCH %s(%a): got %a, expected %a\n", f.name, atanArguments[i], lanes[i], atanExpected[i]);
      }
    }
    std::printf("%-24s %12zu arctangents, %lld mismatches\n", f.name, lanes.size(),
                static_cast<long long>(laneMismatches));
    lanesFailed |= laneMismatches != 0;
  }

  // The cosine's and sine's lanes against MPFR on every argument of either.
  std::vector<double> trigArguments, trigExpected;
  std::vector<bool> isCosine;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].function == Function::kArctangent) continue;
    trigArguments.push_back(args[i].x);
    trigExpected.push_back(expected[i]);
    isCosine.push_back(args[i].function == Function::kCosine);
  }
  for (const mathlanes::CosineSineFunctionUnderTest &f : mathlanes::CosineSineFunctions()) {
    if (!f.usable) {
      std::printf("%-24s skipped: this processor or its operating system does not run it\n", f.name);
      continue;
    }
    std::vector<double> cosine(trigArguments.size()), sine(trigArguments.size());
    f.function(trigArguments.data(), cosine.data(), sine.data(), static_cast<int32_t>(trigArguments.size()));
    int64_t laneMismatches = 0;
    for (size_t i = 0; i < trigArguments.size(); ++i) {
      const double got = isCosine[i] ? cosine[i] : sine[i];
      if (mathcases::SameResult(got, trigExpected[i])) continue;
      if (++laneMismatches <= 10) {
        std::printf("MISMATCH %s(%a) %s: got %a, expected %a\n", f.name, trigArguments[i],
                    isCosine[i] ? "cosine" : "sine", got, trigExpected[i]);
      }
    }
    std::printf("%-24s %12zu cosines and sines, %lld mismatches\n", f.name, trigArguments.size(),
                static_cast<long long>(laneMismatches));
    lanesFailed |= laneMismatches != 0;
  }

  std::printf("\nclosest hard case found, ulps from a midpoint: Cosine 2^%.1f, Sine 2^%.1f, Arctangent 2^%.1f\n",
              std::log2(closest[0]), std::log2(closest[1]), std::log2(closest[2]));
  std::printf("triple-double values, largest relative error: Cosine 2^%.1f, Sine 2^%.1f, Arctangent 2^%.1f\n",
              tally.accurateError[0], tally.accurateError[1], tally.accurateError[2]);
  std::printf(
      "arctangent fast path: %lld arguments, %lld (%.4f%%) to the accurate path (%lld of them hard cases), "
      "%lld disagreements, largest relative error 2^%.2f (bound 2^%.0f)\n",
      static_cast<long long>(tally.fastChecked), static_cast<long long>(tally.unsettled),
      tally.fastChecked ? 100.0 * static_cast<double>(tally.unsettled) / static_cast<double>(tally.fastChecked) : 0.0,
      static_cast<long long>(tally.unsettledHard), static_cast<long long>(tally.disagreements), tally.fastError,
      std::log2(qm::kArctangentFastBound));

  std::printf(
      "cosine and sine fast path: %lld arguments, %lld (%.4f%%) to the accurate path, largest error 2^%.2f "
      "of its scale (bound 2^%.0f)\n",
      static_cast<long long>(tally.trigChecked), static_cast<long long>(tally.trigUnsettled),
      tally.trigChecked ? 100.0 * static_cast<double>(tally.trigUnsettled) / static_cast<double>(tally.trigChecked)
                        : 0.0,
      tally.trigFastError, std::log2(qm::kCosineSineFastBound));

  bool failed = mismatches != 0 || tally.disagreements != 0 || lanesFailed;
  if (tally.trigFastError > std::log2(qm::kCosineSineFastBound)) {
    std::printf("FAILED: the cosine and sine fast path's error exceeds its bound\n");
    failed = true;
  }
  if (tally.trigUnsettled == 0) {
    std::printf("FAILED: no argument reached the cosine and sine accurate path\n");
    failed = true;
  }
  if (tally.fastError > std::log2(qm::kArctangentFastBound)) {
    std::printf("FAILED: the fast path's error exceeds its bound\n");
    failed = true;
  }
  for (int f = 0; f < 3; ++f) {
    if (tally.accurateError[f] > -140.0) {
      std::printf("FAILED: %s's triple-double value is less accurate than 2^-140\n",
                  mathcases::Name(static_cast<Function>(f)));
      failed = true;
    }
  }
  if (tally.unsettledHard == 0) {
    std::printf("FAILED: no hard case reached the arctangent's accurate path\n");
    failed = true;
  }

  if (options.casesPath != nullptr) {
    // Every category of every function, thinned evenly to at most caseLimit.
    std::vector<mathcases::Case> cases;
    for (int f = 0; f < 3; ++f) {
      for (int c = 0; c < kCategories; ++c) {
        const int64_t n = tally.cases[f][c];
        const int64_t stride = n > options.caseLimit ? (n + options.caseLimit - 1) / options.caseLimit : 1;
        int64_t seen = 0;
        for (size_t i = 0; i < args.size(); ++i) {
          if (static_cast<int>(args[i].function) != f || args[i].category != c) continue;
          if (seen++ % stride == 0) {
            cases.push_back({args[i].function, 0, Bits(args[i].x), Bits(expected[i])});
          }
        }
      }
    }
    if (!mathcases::Write(options.casesPath, cases)) {
      std::printf("FAILED: cannot write %s\n", options.casesPath);
      failed = true;
    } else {
      std::printf("wrote %zu cases to %s\n", cases.size(), options.casesPath);
    }
  }
  std::printf("%s: %lld mismatches\n", failed ? "FAILED" : "PASSED", static_cast<long long>(mismatches));
  return failed ? 1 : 0;
}
