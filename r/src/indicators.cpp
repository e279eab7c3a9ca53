// The batch functions: the indicators of every column of a double matrix,
// a column at a time, into a double matrix of their own.
//
// Each column's prices are rounded once to float; one indicator comes from
// its export, more than one from one pass of QuorvaneStreamPushMany on a
// fresh state, which writes the bits of the three exports at the cost of one
// angle chain (the exports compute the chain once each). The float values
// land in scratch memory that stays in the cache and are widened from there.
#include <cstring>
#include <limits>

#if defined(__linux__)
#  include <sys/mman.h>
#endif

#include "prices.h"
#include "quorvane.h"
#include "quorvane_stream.h"

namespace quorvane_r {

void WidenValues(const float *values, int64_t count, int32_t period, const float *single, double *out) {
  const int64_t warmUp = count < static_cast<int64_t>(period) + 1 ? count : static_cast<int64_t>(period) + 1;
  for (int64_t i = 0; i < warmUp; ++i) out[i] = NA_REAL;
  if (single == nullptr) {
    for (int64_t i = warmUp; i < count; ++i) out[i] = static_cast<double>(values[i]);
    return;
  }
  // The newest unusable price at or before i: the window ending at i holds
  // it while it lies within the last `period` prices.
  int64_t newestUnusable = -static_cast<int64_t>(period) - 1;
  for (int64_t i = 0; i < warmUp; ++i) {
    if (!std::isfinite(single[i])) newestUnusable = i;
  }
  for (int64_t i = warmUp; i < count; ++i) {
    if (!std::isfinite(single[i])) newestUnusable = i;
    out[i] = i - newestUnusable < period ? NA_REAL : static_cast<double>(values[i]);
  }
}

}  // namespace quorvane_r

namespace {

using quorvane_r::ReadPrices;

// A result of many series is one large block that R has just had mapped and
// that nothing has touched yet: Linux then gives it in huge pages when asked,
// a fault every 2 MiB rather than every 4 KiB, which on 10,000 x 500 prices
// is a third of the whole call. Only the whole huge pages inside the block
// are asked for; the hint changes no value.
void PreferHugePages(double *block, R_xlen_t doubles) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block + doubles)) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)doubles;
#endif
}
using quorvane_r::WidenValues;

enum Indicator { kPhasor = 1, kCyclePeriod = 2, kTrendState = 3 };

void Export(int indicator, const float *single, int32_t period, int32_t count, float *values) {
  switch (indicator) {
    case kPhasor: PhasorIndicator(single, period, count, values); break;
    case kCyclePeriod: CyclePeriods(single, period, count, values); break;
    default: TrendState(single, period, count, values); break;
  }
}

}  // namespace

// prices: a double vector of `rows` x `columns` prices, column after column;
// period: the window (2 or more, checked by the R code); which: the
// indicators wanted (1 phasor, 2 cycle period, 3 trend state), in the order
// of the result's columns. Gives a rows x (columns * length(which)) matrix,
// column j's indicators side by side; or, for a finite price beyond the float
// range, the integer pair (row, column) where it lies, counted from 1, for
// the R code to name in its error.
extern "C" SEXP quorvane_indicators(SEXP prices, SEXP rowsArgument, SEXP columnsArgument, SEXP periodArgument,
                                    SEXP whichArgument) {
  const R_xlen_t rows = static_cast<R_xlen_t>(Rf_asReal(rowsArgument));
  const R_xlen_t columns = static_cast<R_xlen_t>(Rf_asReal(columnsArgument));
  const int32_t period = Rf_asInteger(periodArgument);
  const int indicators = Rf_length(whichArgument);
  const int *which = INTEGER(whichArgument);
  if (XLENGTH(prices) != rows * columns)
    Rf_error("quorvane: %lld prices are not %lld rows of %lld columns", static_cast<long long>(XLENGTH(prices)),
             static_cast<long long>(rows), static_cast<long long>(columns));
  if (rows > std::numeric_limits<int32_t>::max()) Rf_error("quorvane: more than 2^31 - 1 prices in a series");
  if (columns * indicators > std::numeric_limits<int>::max()) Rf_error("quorvane: more columns than a matrix holds");

  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(rows), static_cast<int>(columns * indicators)));
  if (rows == 0) {
    UNPROTECT(1);
    return result;
  }
  const int32_t count = static_cast<int32_t>(rows);
  float *single = reinterpret_cast<float *>(R_alloc(static_cast<size_t>(rows), sizeof(float)));
  float *values = reinterpret_cast<float *>(R_alloc(static_cast<size_t>(rows) * 3, sizeof(float)));
  float *outputs[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < indicators; ++k) outputs[which[k] - 1] = values + static_cast<size_t>(k) * rows;
  const bool onePass = indicators > 1 && period <= QUORVANE_STREAM_MAX_PERIOD;
  void *state = nullptr;
  int32_t stateSize = 0;
  if (onePass) {
    stateSize = QuorvaneStreamStateSize(period);
    state = R_alloc(static_cast<size_t>(stateSize) / sizeof(double) + 1, sizeof(double));
  }
  const double *input = REAL(prices);
  double *out = REAL(result);
  PreferHugePages(out, XLENGTH(result));
  for (R_xlen_t column = 0; column < columns; ++column) {
    bool unusable = false;
    const int64_t beyond = ReadPrices(input + column * rows, rows, single, &unusable);
    if (beyond >= 0) {
      SEXP where = PROTECT(Rf_allocVector(REALSXP, 2));
      REAL(where)[0] = static_cast<double>(beyond + 1);
      REAL(where)[1] = static_cast<double>(column + 1);
      UNPROTECT(2);
      return where;
    }
    if (onePass) {
      QuorvaneStreamInit(state, stateSize, period);
      QuorvaneStreamPushMany(state, single, count, outputs[0], outputs[1], outputs[2]);
    } else {
      for (int k = 0; k < indicators; ++k) Export(which[k], single, period, count, outputs[which[k] - 1]);
    }
    for (int k = 0; k < indicators; ++k) {
      WidenValues(values + static_cast<size_t>(k) * rows, rows, period, unusable ? single : nullptr,
                  out + (column * indicators + k) * rows);
    }
  }
  UNPROTECT(1);
  return result;
}
