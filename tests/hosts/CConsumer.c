/* A plain C host linked against the shared library through the public header. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "../support/CChecks.h"
#include "quorvane.h"

enum { kCount = 40, kPeriod = 10 };

int main(void) {
  float input[kCount], phasor[kCount], cycle[kCount], trend[kCount];
  for (int i = 0; i < kCount; ++i) {
    input[i] = (float)(200 - 2 * i); /* a falling line: the angle stays at 0 */
    phasor[i] = cycle[i] = trend[i] = -999.0f;
  }
  PhasorIndicator(input, kPeriod, kCount, phasor);
  Check(CyclePeriods(input, kPeriod, kCount, cycle) == kCount, "CyclePeriods returns count");
  TrendState(input, kPeriod, kCount, trend);
  for (int i = 0; i < kCount; ++i) {
    const int warmUp = i <= kPeriod;
    Check(phasor[i] == (warmUp ? -999.0f : 0.0f), "phasor");
    Check(cycle[i] == (warmUp ? -999.0f : 0.0f), "cycle period");
    Check(trend[i] == (warmUp ? -999.0f : -1.0f), "trend state");
  }

  /* A cycle of 20 samples advances the angle by about 18 degrees a sample. */
  for (int i = 0; i < kCount; ++i) input[i] = (float)sin(6.283185307179586 * i / 20.0);
  PhasorIndicator(input, 20, kCount, phasor);
  Check(fabs((double)phasor[21] - 18.0) < 1e-3 && fabs((double)phasor[30] - 180.0) < 1e-3, "sine angles");

  if (failures == 0) printf("C consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
