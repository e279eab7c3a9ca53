/*
 * Quorvane: cycle indicators over a float price series.
 *
 * Three C functions turn one input series into one indicator series. Every
 * function follows the same contract:
 *
 *   - `input` and `output` each hold at least `count` floats; index 0 is the
 *     oldest sample. A host whose arrays run newest first reverses them
 *     before the call and after it.
 *   - `period` is the analysis window in samples. Indices 0 to `period` are
 *     never written (warm-up), so pre-fill `output` with whatever the host
 *     shows for "no value". The first written index is `period` + 1; with a
 *     negative `period` every index is written (with an angle of 0).
 *   - Every written value is finite, even where samples are NaN or infinite.
 *   - `output` may be `input`: the call is then defined, and values already
 *     written are read into later windows.
 *   - A null `input` or `output` reads and writes nothing.
 *   - Calls are re-entrant and may run on several threads at once. Nothing is
 *     allocated and nothing is kept between calls. The host's floating-point
 *     environment (rounding mode, flush-to-zero) does not change the results
 *     and is restored before the call returns.
 *
 * The calling convention is part of the ABI: cdecl on 32-bit x86, the
 * platform's default C convention elsewhere.
 */
#ifndef QUORVANE_H
#define QUORVANE_H

#include <stdint.h>

#if defined(_WIN32)
#  define QUORVANE_CALL __cdecl
#elif defined(__i386__)
#  define QUORVANE_CALL __attribute__((cdecl))
#else
#  define QUORVANE_CALL
#endif

#if defined(QUORVANE_BUILDING)
#  if defined(_WIN32)
#    define QUORVANE_API /* exports/Quorvane.def lists the DLL's exports */
#  else
#    define QUORVANE_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32) && !defined(QUORVANE_STATIC)
#  define QUORVANE_API __declspec(dllimport)
#else
#  define QUORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writes the phase, in degrees, of the cycle whose length is `period`
 * samples: output[i] for every i > period. Angles lie between -270 and +180;
 * they advance by 360/L per sample on a cycle of length L and are held where
 * they would step backwards.
 */
QUORVANE_API void QUORVANE_CALL PhasorIndicator(const float *input, int32_t period, int32_t count, float *output);

/*
 * Writes the cycle period, a whole number of samples from 0 to 60, at every
 * i > period: 360 divided by the angle's last forward step, truncated and
 * limited to 60. Returns `count`, unchanged.
 */
QUORVANE_API int32_t QUORVANE_CALL CyclePeriods(const float *input, int32_t period, int32_t count, float *output);

/*
 * Writes the trend state at every i > period: 0 while the angle advances by
 * more than 6 degrees per sample (a cycle shorter than 60 samples), otherwise
 * +1 where the angle lies at or beyond +-90 degrees and -1 inside them.
 */
QUORVANE_API void QUORVANE_CALL TrendState(const float *input, int32_t period, int32_t count, float *output);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_H */
