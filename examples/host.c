/*
 * An example host: loads the Quorvane library at run time, as a charting or
 * trading application would, and prints the three indicator series of a
 * short price series.
 *
 *   quorvane-example-host [path/to/libQuorvane.so]
 */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>

#include "quorvane.h"

#ifndef QUORVANE_DEFAULT_LIBRARY
#  define QUORVANE_DEFAULT_LIBRARY "libQuorvane.so"
#endif

enum { kCount = 64, kPeriod = 16 };

typedef void(QUORVANE_CALL *SeriesFunction)(const float *, int32_t, int32_t, float *);
typedef int32_t(QUORVANE_CALL *CountedSeriesFunction)(const float *, int32_t, int32_t, float *);

/* Looks up an export; POSIX defines dlsym's result as convertible this way. */
static int Resolve(void *library, const char *name, void *function) {
  *(void **)function = dlsym(library, name);
  if (*(void **)function != NULL) return 1;
  fprintf(stderr, "quorvane-example-host: %s not found: %s\n", name, dlerror());
  return 0;
}

static void PrintValue(float value) {
  if (isnan(value)) {
    printf("%12s", "-");
  } else {
    printf("%12.4f", (double)value);
  }
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : QUORVANE_DEFAULT_LIBRARY;
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "quorvane-example-host: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  SeriesFunction phasorIndicator;
  CountedSeriesFunction cyclePeriods;
  SeriesFunction trendState;
  if (!Resolve(library, "PhasorIndicator", &phasorIndicator) || !Resolve(library, "CyclePeriods", &cyclePeriods) ||
      !Resolve(library, "TrendState", &trendState)) {
    return 1;
  }

  /* A drifting price with a 16-bar cycle, oldest first. */
  float prices[kCount], phasor[kCount], period[kCount], trend[kCount];
  for (int i = 0; i < kCount; ++i) {
    prices[i] = (float)(100.0 + 0.05 * i + 2.0 * sin(6.283185307179586 * i / 16.0));
    /* The library leaves the warm-up indices untouched: mark them as empty. */
    phasor[i] = period[i] = trend[i] = NAN;
  }
  phasorIndicator(prices, kPeriod, kCount, phasor);
  cyclePeriods(prices, kPeriod, kCount, period);
  trendState(prices, kPeriod, kCount, trend);

  printf("%5s %12s %12s %12s %12s\n", "index", "price", "phasor", "cycle_period", "trend_state");
  for (int i = 0; i < kCount; ++i) {
    printf("%5d %12.4f", i, (double)prices[i]);
    PrintValue(phasor[i]);
    PrintValue(period[i]);
    PrintValue(trend[i]);
    printf("\n");
  }
  dlclose(library);
  return 0;
}
