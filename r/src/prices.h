// What the package's batch functions and its stream share: R's doubles read
// into the floats the library takes, the prices that make a window unusable,
// and the NA that R shows for them.
#ifndef QUORVANE_R_PRICES_H
#define QUORVANE_R_PRICES_H

#include <cmath>
#include <cstdint>

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <R.h>
#include <Rinternals.h>

namespace quorvane_r {

// Rounds `count` doubles once to float into `single`. Returns -1, or the
// position of the first finite price that float cannot hold (it would reach
// the library as an infinity, which the command and the Python package
// refuse too). `unusable` is set when a price is missing, NaN or infinite.
inline int64_t ReadPrices(const double *prices, int64_t count, float *single, bool *unusable) {
  bool any = false;
  for (int64_t i = 0; i < count; ++i) {
    const float price = static_cast<float>(prices[i]);
    single[i] = price;
    if (!std::isfinite(price)) {
      if (std::isfinite(prices[i])) return i;
      any = true;
    }
  }
  *unusable = any;
  return -1;
}

// Widens the library's float values into R's doubles (exactly), NA where the
// library wrote nothing (indices 0 to `period`) and, with `single` given, at
// every index whose window of `period` prices holds one that is not finite.
void WidenValues(const float *values, int64_t count, int32_t period, const float *single, double *out);

}  // namespace quorvane_r

#endif
