/*
 * A Windows host in plain C that loads QuorvaneStream.dll and Quorvane.dll at
 * run time, resolves the stream's functions by name and by ordinal, calls
 * them through cdecl function pointers of its own, and checks each new
 * value against the exports' at that index, under the x87 precision
 * settings that hosts run with.
 *
 *   quorvane_stream_windows_host [QuorvaneStream.dll [Quorvane.dll]]
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "../support/CChecks.h"
#include "WindowsHostSupport.h"

typedef int32_t(__cdecl *StateSizeFunction)(int32_t);
typedef int32_t(__cdecl *InitFunction)(void *, int32_t, int32_t);
typedef int32_t(__cdecl *PushFunction)(void *, float, float *);
typedef int32_t(__cdecl *PushManyFunction)(void *, const float *, int32_t, float *, float *, float *);
typedef int32_t(__cdecl *CheckFunction)(const void *, int32_t);
typedef int32_t(__cdecl *PeekFunction)(const void *, float, float *);
typedef int32_t(__cdecl *SaveFunction)(const void *, void *, int32_t);
typedef int32_t(__cdecl *LoadFunction)(const void *, int32_t, void *, int32_t);
typedef void(__cdecl *SeriesFunction)(const float *, int32_t, int32_t, float *);

enum { kCount = 400, kPeriod = 20, kSealBytes = 16 /* QUORVANE_STREAM_SEAL_BYTES */ };

int main(int argc, char **argv) {
  HMODULE stream = LoadLibraryA(argc > 1 ? argv[1] : "QuorvaneStream.dll");
  HMODULE batch = LoadLibraryA(argc > 2 ? argv[2] : "Quorvane.dll");
  if (stream == NULL || batch == NULL) {
    fprintf(stderr, "FAILED: cannot load the DLLs (error %lu)\n", (unsigned long)GetLastError());
    return 1;
  }
  /* The ordinals are part of the DLL's interface: hosts may import by them. */
  FARPROC resolved[11] = {Resolve(stream, "QuorvaneStreamInit", 1),
                          Resolve(stream, "QuorvaneStreamPush", 2),
                          Resolve(stream, "QuorvaneStreamPushMany", 3),
                          Resolve(stream, "QuorvaneStreamStateSize", 4),
                          Resolve(batch, "PhasorIndicator", 0),
                          Resolve(batch, "CyclePeriods", 0),
                          Resolve(batch, "TrendState", 0),
                          Resolve(stream, "QuorvaneStreamCheck", 5),
                          Resolve(stream, "QuorvaneStreamPeek", 6),
                          Resolve(stream, "QuorvaneStreamSave", 7),
                          Resolve(stream, "QuorvaneStreamLoad", 8)};
  for (int i = 0; i < 11; ++i) {
    if (resolved[i] == NULL) return 1;
  }
  InitFunction init;
  PushFunction push;
  PushManyFunction pushMany;
  StateSizeFunction stateSize;
  CheckFunction check;
  PeekFunction peek;
  SaveFunction save;
  LoadFunction load;
  SeriesFunction exports[3];
  memcpy(&init, &resolved[0], sizeof init);
  memcpy(&push, &resolved[1], sizeof push);
  memcpy(&pushMany, &resolved[2], sizeof pushMany);
  memcpy(&stateSize, &resolved[3], sizeof stateSize);
  for (int e = 0; e < 3; ++e) memcpy(&exports[e], &resolved[4 + e], sizeof exports[e]);
  memcpy(&check, &resolved[7], sizeof check);
  memcpy(&peek, &resolved[8], sizeof peek);
  memcpy(&save, &resolved[9], sizeof save);
  memcpy(&load, &resolved[10], sizeof load);

  static float input[kCount], expected[3][kCount];
  for (int i = 0; i < kCount; ++i) {
    input[i] = (float)sin(6.283185307179586 * i / 23.0) + (float)(i % 5) * 0.01f;
    for (int e = 0; e < 3; ++e) expected[e][i] = -7.0f;
  }
  for (int e = 0; e < 3; ++e) exports[e](input, kPeriod, kCount, expected[e]);

  const int32_t size = stateSize(kPeriod);
  Check(size > 0 && stateSize(0) == 0, "state sizes");
  void *state = malloc((size_t)size);
  if (state == NULL) return 1;

  /* Hosts built with other compilers run the x87 unit at 53 or 24 bits. */
  const uint16_t precisions[] = {0x037F, 0x027F, 0x007F};
  const uint16_t own = ReadX87ControlWord();
  for (int p = 0; p < 3; ++p) {
    WriteX87ControlWord(precisions[p]);
    int ok = init(state, size, kPeriod) == 1;
    for (int i = 0; i < kCount; ++i) {
      float values[3] = {-7.0f, -7.0f, -7.0f};
      float peeked[3] = {-7.0f, -7.0f, -7.0f};
      const int32_t wouldWrite = peek(state, input[i], peeked);
      const int32_t written = push(state, input[i], values);
      ok = ok && written == (i > kPeriod) && wouldWrite == written && memcmp(peeked, values, sizeof values) == 0;
      if (i % 50 == 0) ok = ok && check(state, size) == 1 && check(state, size - 1) == 0;
      for (int e = 0; e < 3; ++e) ok = ok && memcmp(&values[e], &expected[e][i], sizeof(float)) == 0;
    }
    const uint16_t after = ReadX87ControlWord();
    WriteX87ControlWord(own);
    Check(after == precisions[p], "the host's x87 control word is restored");
    Check(ok, "each push gives the exports' bits at its index, each peek the push's, Check takes the state");
  }

  static float many[3][kCount];
  for (int e = 0; e < 3; ++e) {
    for (int i = 0; i < kCount; ++i) many[e][i] = -7.0f;
  }
  Check(init(state, size, kPeriod) == 1, "Init again");
  Check(pushMany(state, input, kCount, many[0], many[1], many[2]) == kCount - kPeriod - 1, "PushMany's count");
  Check(memcmp(many, expected, sizeof many) == 0, "PushMany gives the exports' bits");

  /* Saved and loaded: the same bytes, and a changed bit refused. */
  const int32_t savedSize = size + kSealBytes;
  unsigned char *saved = malloc((size_t)savedSize);
  void *loaded = malloc((size_t)size);
  if (saved == NULL || loaded == NULL) return 1;
  Check(save(state, saved, savedSize) == savedSize, "Save writes the state and its seal");
  Check(load(saved, savedSize, loaded, size) == 1 && memcmp(loaded, state, (size_t)size) == 0,
        "Load takes the saved bytes back");
  saved[40] ^= 1;
  Check(load(saved, savedSize, loaded, size) == 0, "Load refuses a changed bit");
  free(saved);
  free(loaded);

  free(state);
  FreeLibrary(stream);
  FreeLibrary(batch);
  if (failures == 0) printf("stream Windows host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
