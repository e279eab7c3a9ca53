/*
 * The C library's time for the work that quorvane() does on a matrix: the
 * three indicators of every column of a matrix of float prices, a column at
 * a time in one thread, each column from one pass of QuorvaneStreamPushMany
 * on a fresh state (the package's way) and from the three exports (the
 * other way a C host has).
 *
 *   many_symbols PRICES ROWS COLUMNS PERIOD PASSES RESULTS
 *
 * PRICES holds ROWS x COLUMNS floats, column after column (as R's writeBin
 * writes a matrix). It prints "stream MS" and "exports MS", the median of
 * PASSES passes each, and writes the stream's results (three floats for each
 * price, column after column: phasor, cycle period, trend state, NaN in the
 * warm-up) to RESULTS, for the caller to compare.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "quorvane.h"
#include "quorvane_stream.h"

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static int Ascending(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double Median(double *times, int count) {
  qsort(times, (size_t)count, sizeof *times, Ascending);
  return count % 2 ? times[count / 2] : 0.5 * (times[count / 2 - 1] + times[count / 2]);
}

int main(int argc, char **argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: %s PRICES ROWS COLUMNS PERIOD PASSES RESULTS\n", argv[0]);
    return 2;
  }
  const int rows = atoi(argv[2]), columns = atoi(argv[3]), period = atoi(argv[4]), passes = atoi(argv[5]);
  if (rows < 1 || columns < 1 || period < 2 || passes < 1) {
    fprintf(stderr, "%s: ROWS, COLUMNS and PASSES must be positive, PERIOD at least 2\n", argv[0]);
    return 2;
  }
  const size_t prices = (size_t)rows * (size_t)columns;
  float *input = malloc(prices * sizeof *input);
  float *output = malloc(3 * prices * sizeof *output);
  double *times = malloc((size_t)passes * sizeof *times);
  const int32_t size = QuorvaneStreamStateSize(period);
  double *state = malloc((size_t)size); /* malloc's memory is aligned for a double */
  FILE *file = fopen(argv[1], "rb");
  if (!input || !output || !times || !state || !file || fread(input, sizeof *input, prices, file) != prices) {
    fprintf(stderr, "%s: cannot read %zu floats from %s\n", argv[0], prices, argv[1]);
    return 2;
  }
  fclose(file);

  /* The package's way: one pass of the stream library per column. */
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < 3 * prices; ++i) output[i] = NAN; /* the warm-up, which nothing writes */
    const double start = Now();
    for (int column = 0; column < columns; ++column) {
      const float *series = input + (size_t)column * (size_t)rows;
      float *values = output + 3 * (size_t)column * (size_t)rows;
      QuorvaneStreamInit(state, size, period);
      QuorvaneStreamPushMany(state, series, rows, values, values + rows, values + 2 * (size_t)rows);
    }
    times[pass] = Now() - start;
  }
  printf("stream %.3f\n", 1e3 * Median(times, passes));
  file = fopen(argv[6], "wb");
  if (!file || fwrite(output, sizeof *output, 3 * prices, file) != 3 * prices || fclose(file) != 0) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[6]);
    return 2;
  }

  /* The three exports, each over each column. */
  for (int pass = 0; pass < passes; ++pass) {
    const double start = Now();
    for (int column = 0; column < columns; ++column) {
      const float *series = input + (size_t)column * (size_t)rows;
      float *values = output + 3 * (size_t)column * (size_t)rows;
      PhasorIndicator(series, period, rows, values);
      CyclePeriods(series, period, rows, values + rows);
      TrendState(series, period, rows, values + 2 * (size_t)rows);
    }
    times[pass] = Now() - start;
  }
  printf("exports %.3f\n", 1e3 * Median(times, passes));
  free(state);
  free(times);
  free(output);
  free(input);
  return 0;
}
