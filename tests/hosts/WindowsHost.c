/*
 * A 32-bit Windows host in plain C: loads Quorvane.dll at run time, resolves
 * each export by name and by ordinal, and calls them through cdecl function
 * pointers, under the x87 precision settings that hosts run with.
 *
 *   quorvane_windows_host [path\to\Quorvane.dll]
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "../support/CChecks.h"
#include "WindowsHostSupport.h"

typedef void(__cdecl *SeriesFunction)(const float *, int32_t, int32_t, float *);
typedef int32_t(__cdecl *CountedSeriesFunction)(const float *, int32_t, int32_t, float *);

enum { kCount = 120, kPeriod = 20 };

struct Work {
  SeriesFunction function;
  const float *input;
  float *output;
};

static DWORD WINAPI RunWork(LPVOID argument) {
  const struct Work *work = (const struct Work *)argument;
  work->function(work->input, 11000, 12000, work->output);
  return 0;
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "Quorvane.dll";
  HMODULE dll = LoadLibraryA(path);
  if (dll == NULL) {
    fprintf(stderr, "FAILED: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return 1;
  }
  /* The ordinals are part of the DLL's interface: hosts may import by them. */
  CountedSeriesFunction cyclePeriods;
  SeriesFunction phasorIndicator, trendState;
  FARPROC resolved[3] = {Resolve(dll, "CyclePeriods", 1), Resolve(dll, "PhasorIndicator", 2),
                         Resolve(dll, "TrendState", 3)};
  if (resolved[0] == NULL || resolved[1] == NULL || resolved[2] == NULL) return 1;
  memcpy(&cyclePeriods, &resolved[0], sizeof cyclePeriods);
  memcpy(&phasorIndicator, &resolved[1], sizeof phasorIndicator);
  memcpy(&trendState, &resolved[2], sizeof trendState);

  float input[kCount], phasor[kCount], cycle[kCount], trend[kCount];
  for (int i = 0; i < kCount; ++i) {
    input[i] = (float)(500 - 3 * i); /* falling: held at the starting angle of 0 */
    phasor[i] = cycle[i] = trend[i] = -7.0f;
  }
  phasorIndicator(input, kPeriod, kCount, phasor);
  Check(cyclePeriods(input, kPeriod, kCount, cycle) == kCount, "CyclePeriods returns count");
  trendState(input, kPeriod, kCount, trend);
  for (int i = 0; i < kCount; ++i) {
    const int warmUp = i <= kPeriod;
    Check(phasor[i] == (warmUp ? -7.0f : 0.0f), "falling line: phasor");
    Check(cycle[i] == (warmUp ? -7.0f : 0.0f), "falling line: cycle period");
    Check(trend[i] == (warmUp ? -7.0f : -1.0f), "falling line: trend state");
  }
  Check(cyclePeriods(NULL, kPeriod, kCount, cycle) == kCount, "null input returns count");

  /* A 20-sample cycle: about 18 degrees a sample, and +1 at each jump back. */
  for (int i = 0; i < kCount; ++i) input[i] = (float)sin(6.283185307179586 * i / 20.0);
  phasorIndicator(input, kPeriod, kCount, phasor);
  cyclePeriods(input, kPeriod, kCount, cycle);
  trendState(input, kPeriod, kCount, trend);
  Check(fabs((double)phasor[21] - 18.0) < 1e-3 && fabs((double)phasor[30] - 180.0) < 1e-3, "sine: angles");
  for (int i = kPeriod + 1; i < kCount; ++i) {
    Check(cycle[i] == 19.0f || cycle[i] == 20.0f, "sine: cycle period");
    Check(trend[i] == (i % 20 == 11 ? 1.0f : 0.0f), "sine: trend state");
  }

  /* Hosts built with other compilers run the x87 unit at 53 or 24 bits. */
  const uint16_t precisions[] = {0x027F, 0x007F, 0x037F};
  const uint16_t own = ReadX87ControlWord();
  for (int p = 0; p < 3; ++p) {
    float again[kCount];
    memcpy(again, phasor, sizeof again);
    WriteX87ControlWord(precisions[p]);
    phasorIndicator(input, kPeriod, kCount, again);
    const uint16_t after = ReadX87ControlWord();
    WriteX87ControlWord(own);
    Check(after == precisions[p], "the host's x87 control word is restored");
    Check(memcmp(again, phasor, sizeof again) == 0, "the x87 precision changes no result");
  }

  /* The int32 limits: nothing written for the largest period or the smallest
   * count, every index for the smallest period. */
  for (int i = 0; i < kCount; ++i) phasor[i] = -7.0f;
  phasorIndicator(input, INT32_MAX, kCount, phasor);
  Check(cyclePeriods(input, 5, INT32_MIN, phasor) == INT32_MIN, "CyclePeriods returns INT32_MIN");
  for (int i = 0; i < kCount; ++i) Check(phasor[i] == -7.0f, "extreme arguments write nothing");
  trendState(input, INT32_MIN, kCount, trend);
  for (int i = 0; i < kCount; ++i) Check(trend[i] == -1.0f, "the smallest period writes every index");

  /* A host's worker thread with a small stack: the stack a call uses does
   * not grow with the window or the series. */
  static float longInput[12000], longOutput[12000];
  for (int i = 0; i < 12000; ++i) longInput[i] = (float)sin(i * 0.01) + (float)(i % 7) * 0.001f;
  struct Work work = {phasorIndicator, longInput, longOutput};
  HANDLE thread = CreateThread(NULL, 128 * 1024, RunWork, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
  Check(thread != NULL, "a thread with a 128 KiB stack starts");
  if (thread != NULL) {
    DWORD status = 1;
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &status);
    CloseHandle(thread);
    Check(status == 0, "a call with a window of 11000 samples runs on a 128 KiB stack");
    Check(isfinite(longOutput[11001]) && isfinite(longOutput[11999]), "it writes its values");
  }

  FreeLibrary(dll);
  if (failures == 0) printf("Windows host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
