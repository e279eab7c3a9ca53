// Makes and checks the worst-case lists beside the functions
// (math/*WorstCases.txt, format in WorstCaseList.h), with MPFR.
//
//   quorvane_math_worst_cases line FUNCTION X...
//       the list line of each argument: the correctly rounded value and the
//       distance from a midpoint, both by MPFR.
//   quorvane_math_worst_cases check LIST...
//       recomputes every line of every list with MPFR and fails on any
//       difference (a mistyped bit, a wrong distance); then searches a window
//       around each listed argument (within its binade) and fails unless the
//       search finds that argument as the closest to a midpoint there.
//   quorvane_math_worst_cases search FUNCTION LOW HIGH [--keep N] [--threads N]
//                                    [--max-targets N]
//       every double x in [LOW, HIGH] whose f(x) lies nearest to a midpoint,
//       found exhaustively; prints the closest N (default 8) as list lines,
//       ready to paste into a list. Output lines start with the function
//       name; the progress and the summary go to standard error.
//
// How the search works, and where it can. A scan that evaluates f at each
// double finds a distance of about 1/(4 n) ulp among n arguments, so the
// 2^-55 cases of the lists would need some 2^53 evaluations. The search
// instead inverts f at the midpoints, which is exact and cheap wherever f
// moves by much less than an ulp of its result from one double to the next:
//   - cos on [2^-30, 1]: cos x = 1 - s(x), s = 1 - cos x. The midpoints
//     between the doubles in [1/2, 1) are 1 - (2k + 1) 2^-54; for each one
//     in cos([LOW, HIGH]), x = acos(m) in MPFR, and the two doubles around x
//     are the two closest to m (cos is monotonic), so every double that is
//     close to some midpoint is among them. [2^-22, 2^-21] has about 770
//     midpoints for its 2^52 doubles.
//   - atan on [2, 2^53]: the midpoints in [1, 2) are (2k + 1) 2^-53; x =
//     tan(m). [2^47, 2^48] has 16 midpoints, [2^34, 2^35] 2^17.
//   - sin and atan on one binade [2^e, 2^(e+1)) below 1: f(x) = x - s(x),
//     s = x - sin x or x - atan x, and x is a whole number of ulps of x, so
//     f(x) is near a midpoint exactly when s(x) is near a multiple of a
//     quarter ulp of x that is not a whole ulp (a half ulp of f(x) when f(x)
//     stays in the binade of x, an odd quarter when it falls into the one
//     below). s grows slowly (about x^2/2 or x^2 per unit of x), so for each
//     such target t the argument s^-1(t) is found by Newton's method in MPFR
//     (from the previous target's solution) and the two doubles around it
//     are taken. [2^-16, 2^-15] has about 4.9 million targets for sin.
// Each candidate's distance is then computed directly by MPFR, so the
// inversion only has to find the right pair of doubles; the ends of the range
// (and, below 1, the argument where f(x) leaves the binade of x) are
// candidates too, which makes the search exact on any range, however short.
// Its cost is the number of targets, which grows as x^2 below 1 (cos, and sin
// and atan binade by binade) and as 1/x above 2 (atan): run once by hand on
// cos [2^-30, 2^-12], sin [2^-27, 2^-13), atan [2^-27, 2^-14) and [2^26,
// 2^53], each binade took from milliseconds to a few minutes on 15 threads.
// Where f moves by about an ulp of its result per double (cos and sin on the
// rest of [0, 7], atan near 1) inverting at the midpoints saves nothing. The
// published worst cases there (Lefevre and Muller) come from algorithms that
// approximate f by a polynomial on each short run of doubles and find the
// run's points near a midpoint without visiting them: by continued fractions
// for a degree-1 approximation (Lefevre), by lattice reduction for degree 2
// and more (Stehle, Lefevre and Zimmermann). The MPFR oracle (MathOracle.cpp)
// only scans runs of consecutive doubles.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MathCases.h"
#include "MpfrFunctions.h"
#include "WorstCaseList.h"
#include "math/CorrectlyRoundedMath.h"

namespace {

using mathcases::Bits;
using mathcases::DoubleFromBits;
using mathcases::Function;

constexpr mpfr_prec_t kWorkingBits = 240;

const char *ListName(Function f) {
  switch (f) {
    case Function::kCosine: return "cos";
    case Function::kSine: return "sin";
    case Function::kArctangent: return "atan";
  }
  return "?";
}

using mpfrfunctions::Evaluate;
using mpfrfunctions::UseDoubleExponentRange;

// The correctly rounded double, by MPFR at 53 bits.
double Expected(Function f, double x) {
  mpfr_t in, out;
  mpfr_init2(in, 53);
  mpfr_init2(out, 53);
  const double result = mpfrfunctions::Expected(f, x, in, out);
  mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
  return result;
}

// Distance of f(x) from the nearest midpoint between doubles, in ulps of the
// result (0 .. 0.5), from f(x) at kWorkingBits.
double MidpointDistance(Function f, double x) {
  mpfr_t in, out;
  mpfr_init2(in, 53);
  mpfr_init2(out, kWorkingBits);
  mpfr_set_d(in, x, MPFR_RNDN);
  Evaluate(f, out, in);
  double distance = 1.0;
  if (mpfr_number_p(out) && !mpfr_zero_p(out)) {
    const mpfr_exp_t exponent = mpfr_get_exp(out);  // value = 0.1xxx * 2^exponent
    mpfr_mul_2si(out, out, 53 - exponent, MPFR_RNDN);
    mpfr_abs(out, out, MPFR_RNDN);
    mpfr_frac(out, out, MPFR_RNDN);
    mpfr_sub_d(out, out, 0.5, MPFR_RNDN);
    distance = std::fabs(mpfr_get_d(out, MPFR_RNDN));
  }
  mpfr_clears(in, out, static_cast<mpfr_ptr>(nullptr));
  return distance;
}

std::string Line(Function f, double x) {
  char text[160];
  std::snprintf(text, sizeof text, "%-4s %-23a %-23a %.2f", ListName(f), x, Expected(f, x),
                std::log2(MidpointDistance(f, x)));
  return text;
}

// ---- the search -------------------------------------------------------------

enum class Method { kCosineMidpoints, kArctangentMidpoints, kSmallArgument };

struct Region {
  Function f;
  Method method;
  double low, high;
  int64_t firstTarget, lastTarget;  // inclusive
};

struct Found {
  double distance;
  double x;
};

bool ByDistance(const Found &a, const Found &b) {
  return a.distance < b.distance || (a.distance == b.distance && a.x < b.x);
}

// s(x) for the small-argument method: x - f(x).
void SmallArgumentExcess(Function f, mpfr_t s, const mpfr_t x, mpfr_t scratch) {
  Evaluate(f, scratch, x);
  mpfr_sub(s, x, scratch, MPFR_RNDN);
}

// s'(x) in double, accurate enough for Newton's method.
double SmallArgumentSlope(Function f, double x) {
  return f == Function::kSine ? 2.0 * std::sin(0.5 * x) * std::sin(0.5 * x) : x * x / (1.0 + x * x);
}

// The unit of the targets: a quarter ulp of x for the small-argument
// method, a half ulp of the result for the other two.
double TargetUnit(const Region &r) {
  switch (r.method) {
    case Method::kCosineMidpoints: return 0x1p-54;
    case Method::kArctangentMidpoints: return 0x1p-53;
    case Method::kSmallArgument: {
      int e;
      std::frexp(r.low, &e);           // low = m 2^e, 1/2 <= m < 1
      return std::ldexp(1.0, e - 55);  // ulp(low) / 4
    }
  }
  return 0.0;
}

// Builds the region and its target numbers, or explains why not.
bool MakeRegion(Function f, double low, double high, Region &r, std::string &why) {
  r = {f, Method::kSmallArgument, low, high, 0, -1};
  if (!(low > 0.0) || !(low <= high) || !std::isfinite(high)) {
    why = "LOW and HIGH must be positive, finite and LOW <= HIGH";
    return false;
  }
  if (f == Function::kCosine && low >= 0x1p-30 && high <= 1.0) {
    r.method = Method::kCosineMidpoints;
  } else if (f == Function::kArctangent && low >= 2.0 && high <= 0x1p53) {
    r.method = Method::kArctangentMidpoints;
  } else if (f != Function::kCosine && high < 1.0 && low >= 0x1p-1000) {
    int el, eh;
    std::frexp(low, &el);
    std::frexp(high, &eh);
    if (el != eh) {
      why = "below 1 the search runs in one binade [2^e, 2^(e+1)) at a time";
      return false;
    }
  } else {
    why = "the search applies to cos on [2^-30, 1], atan on [2, 2^53], and sin and atan below 1 (one binade)";
    return false;
  }
  // The targets: k with (2k + 1) unit in the range of s (the midpoint
  // methods) or k unit in the range of s, k not a multiple of 4 (the small-
  // argument method; multiples are skipped when enumerating).
  const double unit = TargetUnit(r);
  mpfr_t x, s, scratch;
  mpfr_inits2(kWorkingBits, x, s, scratch, static_cast<mpfr_ptr>(nullptr));
  double ends[2];
  for (int i = 0; i < 2; ++i) {
    mpfr_set_d(x, i == 0 ? low : high, MPFR_RNDN);
    if (r.method == Method::kCosineMidpoints) {
      mpfr_cos(scratch, x, MPFR_RNDN);
      mpfr_ui_sub(s, 1, scratch, MPFR_RNDN);
    } else if (r.method == Method::kArctangentMidpoints) {
      mpfr_atan(s, x, MPFR_RNDN);
    } else {
      SmallArgumentExcess(f, s, x, scratch);
    }
    mpfr_div_d(s, s, unit, MPFR_RNDN);
    ends[i] = mpfr_get_d(s, MPFR_RNDN);
  }
  mpfr_clears(x, s, scratch, static_cast<mpfr_ptr>(nullptr));
  // One target more at each end: the ends are doubles (rounded near 2^53 for
  // atan), and a target outside the range costs only two rejected candidates.
  if (r.method == Method::kSmallArgument) {
    r.firstTarget = std::max<int64_t>(1, static_cast<int64_t>(std::floor(ends[0])) - 1);
    r.lastTarget = static_cast<int64_t>(std::ceil(ends[1])) + 1;
  } else {
    // k >= 0: the midpoints below 1 (cos) and from 1 up (atan).
    r.firstTarget = std::max<int64_t>(0, static_cast<int64_t>(std::floor((ends[0] - 1.0) / 2.0)) - 1);
    r.lastTarget = static_cast<int64_t>(std::ceil((ends[1] - 1.0) / 2.0)) + 1;
  }
  return true;
}

// The double nearest below the real x (or x itself) and the one above.
void Around(const mpfr_t x, double &below, double &above) {
  below = mpfr_get_d(x, MPFR_RNDD);
  above = std::nextafter(below, std::numeric_limits<double>::infinity());
}

// Searches targets [first, last] of the region; adds every candidate with
// its distance to `found`, keeping the closest `keep`.
void SearchTargets(const Region &r, int64_t first, int64_t last, size_t keep, std::vector<Found> &found) {
  UseDoubleExponentRange();
  const double unit = TargetUnit(r);
  mpfr_t x, t, s, scratch;
  mpfr_inits2(kWorkingBits, x, t, s, scratch, static_cast<mpfr_ptr>(nullptr));
  bool haveGuess = false;
  double previousTarget = 0.0;
  auto consider = [&](double candidate) {
    if (candidate < r.low || candidate > r.high) return;
    found.push_back({MidpointDistance(r.f, candidate), candidate});
    if (found.size() > 4 * keep + 64) {
      std::sort(found.begin(), found.end(), ByDistance);
      found.erase(std::unique(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.x == b.x; }),
                  found.end());
      found.resize(std::min(found.size(), keep));
    }
  };
  for (int64_t k = first; k <= last; ++k) {
    double below, above;
    if (r.method == Method::kCosineMidpoints) {
      mpfr_set_si(t, 2 * k + 1, MPFR_RNDN);
      mpfr_mul_d(t, t, unit, MPFR_RNDN);
      mpfr_ui_sub(t, 1, t, MPFR_RNDN);  // the midpoint 1 - (2k + 1) 2^-54
      mpfr_acos(x, t, MPFR_RNDN);
    } else if (r.method == Method::kArctangentMidpoints) {
      mpfr_set_si(t, 2 * k + 1, MPFR_RNDN);
      mpfr_mul_d(t, t, unit, MPFR_RNDN);  // the midpoint (2k + 1) 2^-53
      mpfr_tan(x, t, MPFR_RNDN);
    } else {
      if (k % 4 == 0) continue;                             // a whole ulp of x: never a midpoint
      const double target = static_cast<double>(k) * unit;  // for the first guesses only
      mpfr_set_si(t, k, MPFR_RNDN);
      mpfr_mul_d(t, t, unit, MPFR_RNDN);  // exact, whatever the size of k
      if (!haveGuess) {
        // s(x) is about x^3/6 (sin) or x^3/3 (atan).
        mpfr_set_d(x, std::cbrt((r.f == Function::kSine ? 6.0 : 3.0) * target), MPFR_RNDN);
      } else {
        const double xd = mpfr_get_d(x, MPFR_RNDN);
        mpfr_set_d(s, (target - previousTarget) / SmallArgumentSlope(r.f, xd), MPFR_RNDN);
        mpfr_add(x, x, s, MPFR_RNDN);
      }
      for (int iteration = 0; iteration < 40; ++iteration) {
        SmallArgumentExcess(r.f, s, x, scratch);
        mpfr_sub(s, s, t, MPFR_RNDN);
        const double xd = mpfr_get_d(x, MPFR_RNDN);
        const double step = mpfr_get_d(s, MPFR_RNDN) / SmallArgumentSlope(r.f, xd);
        mpfr_sub_d(x, x, step, MPFR_RNDN);
        // Converged when the step is far below the spacing of the doubles.
        if (std::fabs(step) < 0x1p-70 * xd) break;
      }
      haveGuess = true;
      previousTarget = target;
    }
    Around(x, below, above);
    consider(below);
    consider(above);
  }
  mpfr_clears(x, t, s, scratch, static_cast<mpfr_ptr>(nullptr));
  mpfr_free_cache();
  std::sort(found.begin(), found.end(), ByDistance);
  found.erase(std::unique(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.x == b.x; }),
              found.end());
  if (found.size() > keep) found.resize(keep);
}

// Between two targets the distance grows monotonically away from each, so
// the closest doubles are next to a target, or at an end of the range, or
// (small-argument method) next to the argument where f(x) falls below the
// binade of x and its ulp halves: x - s(x) = 2^e, solved by iterating x =
// 2^e + s(x), which converges at once since s' is tiny.
std::vector<double> EdgeCandidates(const Region &r) {
  std::vector<double> edges = {r.low, r.high};
  if (r.method == Method::kSmallArgument) {
    int e;
    std::frexp(r.low, &e);
    const double bottom = std::ldexp(0.5, e);
    mpfr_t x, s, scratch;
    mpfr_inits2(kWorkingBits, x, s, scratch, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, bottom, MPFR_RNDN);
    for (int i = 0; i < 8; ++i) {
      SmallArgumentExcess(r.f, s, x, scratch);
      mpfr_add_d(x, s, bottom, MPFR_RNDN);
    }
    double below, above;
    Around(x, below, above);
    for (double c : {std::nextafter(below, 0.0), below, above}) {
      if (c >= r.low && c <= r.high) edges.push_back(c);
    }
    mpfr_clears(x, s, scratch, static_cast<mpfr_ptr>(nullptr));
  }
  return edges;
}

std::vector<Found> Search(const Region &r, size_t keep, int threads) {
  const int64_t count = r.lastTarget - r.firstTarget + 1;
  threads = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, count / 64 + 1)));
  std::vector<std::vector<Found>> perThread(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    const int64_t first = r.firstTarget + count * i / threads;
    const int64_t last = r.firstTarget + count * (i + 1) / threads - 1;
    pool.emplace_back([&, i, first, last] { SearchTargets(r, first, last, keep, perThread[static_cast<size_t>(i)]); });
  }
  for (std::thread &thread : pool) thread.join();
  std::vector<Found> all;
  for (const std::vector<Found> &part : perThread) all.insert(all.end(), part.begin(), part.end());
  for (double x : EdgeCandidates(r)) all.push_back({MidpointDistance(r.f, x), x});
  std::sort(all.begin(), all.end(), ByDistance);
  all.erase(std::unique(all.begin(), all.end(), [](const Found &a, const Found &b) { return a.x == b.x; }), all.end());
  if (all.size() > keep) all.resize(keep);
  return all;
}

// ---- the commands -------------------------------------------------------------

bool ParseDouble(const char *text, double &x) {
  char *end = nullptr;
  x = std::strtod(text, &end);
  return end != text && *end == '\0';
}

bool ParseFunction(const char *text, Function &f) { return mathcases::detail::ParseFunction(text, f); }

int LineCommand(int argc, char **argv) {
  Function f;
  if (argc < 4 || !ParseFunction(argv[2], f)) {
    std::fprintf(stderr, "usage: %s line cos|sin|atan X...\n", argv[0]);
    return 2;
  }
  UseDoubleExponentRange();
  for (int i = 3; i < argc; ++i) {
    double x;
    if (!ParseDouble(argv[i], x)) {
      std::fprintf(stderr, "argument %d: '%s' is not a number\n", i - 2, argv[i]);
      return 2;
    }
    std::printf("%s\n", Line(f, x).c_str());
  }
  return 0;
}

// A window around x holding about `targets` targets, within the binade of x
// (and the method's range).
bool Window(Function f, double x, int64_t targets, Region &r) {
  int e;
  std::frexp(x, &e);
  double low = std::ldexp(0.5, e), high = std::nextafter(std::ldexp(1.0, e), 0.0);
  if (f == Function::kCosine) {
    low = std::max(low, 0x1p-30);
    high = std::min(high, 1.0);
  } else if (f == Function::kArctangent && x >= 2.0) {
    high = std::min(high, 0x1p53);
  }
  std::string why;
  Region whole, single;
  if (!MakeRegion(f, low, high, whole, why) || !MakeRegion(f, x, x, single, why)) return false;
  r = whole;
  r.firstTarget = std::max(whole.firstTarget, single.firstTarget - targets / 2);
  r.lastTarget = std::min(whole.lastTarget, single.lastTarget + targets / 2);
  return true;
}

int CheckCommand(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s check LIST...\n", argv[0]);
    return 2;
  }
  UseDoubleExponentRange();
  int failures = 0, checked = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<mathcases::ListedCase> listed;
    std::string error;
    if (!mathcases::ReadWorstCaseList(argv[i], listed, error)) {
      std::printf("FAILED: %s\n", error.c_str());
      return 1;
    }
    for (const mathcases::ListedCase &l : listed) {
      ++checked;
      const double x = DoubleFromBits(l.c.argument);
      const std::string fresh = Line(l.c.function, x);
      char written[160];
      std::snprintf(written, sizeof written, "%-4s %-23a %-23a %s", ListName(l.c.function), x,
                    DoubleFromBits(l.c.expected), l.distance.c_str());
      if (fresh != written) {
        std::printf("FAILED: %s:%d: the list says\n  %s\nMPFR gives\n  %s\n", argv[i], l.line, written, fresh.c_str());
        ++failures;
        continue;
      }
      if (!mathcases::SameResult(mathcases::Evaluate(l.c.function, x), DoubleFromBits(l.c.expected))) {
        std::printf("FAILED: %s:%d: the library gives %a\n", argv[i], l.line, mathcases::Evaluate(l.c.function, x));
        ++failures;
      }
      // The search finds it again, as the closest in a window around it.
      Region window;
      const double a = std::fabs(x);
      if (!Window(l.c.function, a, 2000, window)) {
        std::printf("%s:%d: %s(%a): outside the search's reach, checked by MPFR only\n", argv[i], l.line,
                    ListName(l.c.function), x);
        continue;
      }
      const std::vector<Found> best = Search(window, 1, 2);
      if (best.empty() || best[0].x != a) {
        std::printf("FAILED: %s:%d: the search over targets %lld..%lld does not find %a as the closest (found %a)\n",
                    argv[i], l.line, static_cast<long long>(window.firstTarget),
                    static_cast<long long>(window.lastTarget), a, best.empty() ? 0.0 : best[0].x);
        ++failures;
      } else {
        std::printf(
            "%s:%d: %s(%a), 2^%s ulp from a midpoint, re-found by the search as the closest of targets "
            "%lld..%lld\n",
            argv[i], l.line, ListName(l.c.function), x, l.distance.c_str(), static_cast<long long>(window.firstTarget),
            static_cast<long long>(window.lastTarget));
      }
    }
  }
  std::printf("%s: %d cases, %d failures\n", failures ? "FAILED" : "PASSED", checked, failures);
  return failures ? 1 : 0;
}

int SearchCommand(int argc, char **argv) {
  Function f;
  double low, high;
  size_t keep = 8;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int64_t maxTargets = 50000000;
  bool ok = argc >= 5 && ParseFunction(argv[2], f) && ParseDouble(argv[3], low) && ParseDouble(argv[4], high);
  for (int i = 5; ok && i < argc; i += 2) {
    if (i + 1 >= argc) {
      ok = false;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
    } else if (std::strcmp(argv[i], "--threads") == 0) {
      threads = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--max-targets") == 0) {
      maxTargets = std::atoll(argv[i + 1]);
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "usage: %s search cos|sin|atan LOW HIGH [--keep N] [--threads N] [--max-targets N]\n",
                 argv[0]);
    return 2;
  }
  UseDoubleExponentRange();
  Region r;
  std::string why;
  if (!MakeRegion(f, low, high, r, why)) {
    std::fprintf(stderr, "%s on [%a, %a]: %s\n", ListName(f), low, high, why.c_str());
    return 2;
  }
  const int64_t count = r.lastTarget - r.firstTarget + 1;
  if (count > maxTargets) {
    std::fprintf(stderr, "%s on [%a, %a] has %lld targets, more than --max-targets %lld\n", ListName(f), low, high,
                 static_cast<long long>(count), static_cast<long long>(maxTargets));
    return 2;
  }
  std::fprintf(stderr, "%s on [%a, %a]: %lld targets, %d threads\n", ListName(f), low, high,
               static_cast<long long>(count), threads);
  for (const Found &found : Search(r, keep, threads)) std::printf("%s\n", Line(f, found.x).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *command = argc > 1 ? argv[1] : "";
  if (std::strcmp(command, "line") == 0) return LineCommand(argc, argv);
  if (std::strcmp(command, "check") == 0) return CheckCommand(argc, argv);
  if (std::strcmp(command, "search") == 0) return SearchCommand(argc, argv);
  std::fprintf(stderr,
               "usage: %s line FUNCTION X... | check LIST... | search FUNCTION LOW HIGH [--keep N] [--threads N] "
               "[--max-targets N]\n",
               argv[0]);
  return 2;
}
