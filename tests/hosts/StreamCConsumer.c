/* A plain C host of the stream library alone, through its public header. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/CChecks.h"
#include "quorvane_stream.h"

enum { kCount = 60, kPeriod = 10 };

int main(void) {
  const int32_t size = QuorvaneStreamStateSize(kPeriod);
  double *state = (double *)malloc((size_t)size);
  double *copy = (double *)malloc((size_t)size);
  Check(size > 0 && state != NULL && copy != NULL, "a state's memory");
  if (failures != 0) return 1;
  Check(QuorvaneStreamInit(state, size, kPeriod) == 1, "Init");

  /* A falling line: the angle stays at 0, the cycle period at 0, the trend at -1. */
  for (int i = 0; i < kCount; ++i) {
    float values[3] = {-999.0f, -999.0f, -999.0f};
    float peeked[3] = {-999.0f, -999.0f, -999.0f};
    const int32_t wouldWrite = QuorvaneStreamPeek(state, (float)(200 - 2 * i), peeked);
    const int32_t written = QuorvaneStreamPush(state, (float)(200 - 2 * i), values);
    const int warmUp = i <= kPeriod;
    Check(wouldWrite == written && memcmp(peeked, values, sizeof values) == 0, "Peek gives what Push gives");
    Check(written == (warmUp ? 0 : 1), "Push returns whether the index is computed");
    Check(values[0] == (warmUp ? -999.0f : 0.0f), "phasor");
    Check(values[1] == (warmUp ? -999.0f : 0.0f), "cycle period");
    Check(values[2] == (warmUp ? -999.0f : -1.0f), "trend state");
    if (i == 30) {
      /* A copy of the state goes on as the state would, once Check has taken it. */
      memcpy(copy, state, (size_t)size);
      Check(QuorvaneStreamCheck(copy, size) == 1, "Check takes the copy");
      Check(QuorvaneStreamCheck(copy, size - 8) == 0, "Check refuses a copy too short");
      memset(state, 0, (size_t)size);
      Check(QuorvaneStreamCheck(state, size) == 0, "Check refuses zeros");
      double *swap = state;
      state = copy;
      copy = swap;
    }
  }

  float prices[kCount], trend[kCount];
  for (int i = 0; i < kCount; ++i) {
    prices[i] = (float)(200 - 2 * (kCount + i)); /* the same line, on */
    trend[i] = -999.0f;
  }
  Check(QuorvaneStreamPushMany(state, prices, kCount, NULL, NULL, trend) == kCount, "PushMany");
  for (int i = 0; i < kCount; ++i) Check(trend[i] == -1.0f, "PushMany's trend state");

  free(state);
  free(copy);
  if (failures == 0) printf("stream C consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
