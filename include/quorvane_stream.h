/*
 * Quorvane streams: the three indicators of quorvane.h, one new price at a
 * time.
 *
 * A stream takes a series' prices one after another, oldest first, and gives
 * at each new index the values that PhasorIndicator, CyclePeriods and
 * TrendState write at that index when called on all the prices so far: the
 * same bits, whichever way the prices came (one by one, in batches, across a
 * saved and restored state). A new price costs one window of `period`
 * samples, not the whole history.
 *
 *   int32_t size = QuorvaneStreamStateSize(20);
 *   void *state = malloc(size);               // any memory aligned for a double
 *   QuorvaneStreamInit(state, size, 20);
 *   float values[3];
 *   if (QuorvaneStreamPush(state, price, values)) {
 *     ... values[0] phasor angle, values[1] cycle period, values[2] trend state
 *   }
 *   QuorvaneStreamPeek(state, forming, values);  // a price not taken: the state stays as it is
 *
 *   // to a file: the state and a seal, a checksum of its bytes
 *   int32_t savedSize = size + QUORVANE_STREAM_SEAL_BYTES;
 *   unsigned char *saved = malloc(savedSize);
 *   QuorvaneStreamSave(state, saved, savedSize);   // fwrite(saved, 1, savedSize, file)
 *   // read back, `got` bytes of them
 *   if (!QuorvaneStreamLoad(saved, got, state, size)) { ... damaged, or not a state: refuse it ... }
 *
 * The state lives in memory the host provides and owns: the library
 * allocates nothing and keeps nothing of its own. It holds no pointers, not
 * even into itself, so a host may copy it with memcpy, write it to a file and
 * load it into another process running the same build of the library, and go
 * on with the same bits. Two streams that took the same prices are the same
 * bytes. A state begins with 8 bytes that name its layout, then its period as
 * a 32-bit integer in the machine's byte order (bytes 8 to 11), from which
 * QuorvaneStreamStateSize gives its length.
 *
 * Bytes loaded from elsewhere (a file, another process, a network) are not a
 * state until QuorvaneStreamLoad, or QuorvaneStreamCheck given the number of
 * bytes the host holds, says so. Check alone proves that the bytes are a
 * consistent state, each field in its range: bytes damaged into another
 * consistent state (a bit of the previous angle, the count of prices taken,
 * a price in the buffer) pass it, and give other values from then on. The
 * seal that QuorvaneStreamSave writes after the state, a CRC-32C of its
 * bytes, proves that they are the bytes saved; Load checks the seal, then
 * the state as Check does. Push, PushMany and Peek check only the state's header, cheaply:
 * they refuse a header whose fields are out of range or disagree, and never
 * read or write outside the state that the header describes, but they cannot
 * know how much memory the host really holds, nor whether the reference
 * waves after the header are right.
 *
 * Distinct states may be used on different threads at once; one state must
 * not be used by two threads at the same time (Peek only reads, and may run
 * beside other Peeks of the same state). The host's floating-point
 * environment does not change a value and is restored before every call
 * returns.
 *
 * The calling convention is part of the ABI: cdecl on 32-bit x86, the
 * platform's default C convention elsewhere. The library is QuorvaneStream
 * (libQuorvaneStream.so, QuorvaneStream.dll) and needs no other part of
 * Quorvane at run time.
 */
#ifndef QUORVANE_STREAM_H
#define QUORVANE_STREAM_H

#include <stdint.h>

#if defined(_WIN32)
#  define QUORVANE_STREAM_CALL __cdecl
#elif defined(__i386__)
#  define QUORVANE_STREAM_CALL __attribute__((cdecl))
#else
#  define QUORVANE_STREAM_CALL
#endif

#if defined(QUORVANE_STREAM_BUILDING)
#  if defined(_WIN32)
#    define QUORVANE_STREAM_API /* stream/QuorvaneStream.def lists the DLL's exports */
#  else
#    define QUORVANE_STREAM_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32) && !defined(QUORVANE_STREAM_STATIC)
#  define QUORVANE_STREAM_API __declspec(dllimport)
#else
#  define QUORVANE_STREAM_API
#endif

/* The longest window a stream takes; every period from 1 up to it is taken. */
#define QUORVANE_STREAM_MAX_PERIOD 1000000

/* The bytes that QuorvaneStreamSave writes after the state's own: its seal. */
#define QUORVANE_STREAM_SEAL_BYTES 16

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The bytes of memory a stream of this `period` needs, about 24 bytes a
 * sample of the window; 0 for a period outside 1 .. QUORVANE_STREAM_MAX_PERIOD.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamStateSize(int32_t period);

/*
 * Sets up a new stream, with no prices yet, in the `size` bytes at `state`.
 * Returns 1; or 0, touching nothing, where `state` is null, not aligned for a
 * double (a multiple of 8 bytes), `size` is less than
 * QuorvaneStreamStateSize(period) or the period is not taken. It costs
 * about one cosine and one sine per sample of the window.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamInit(void *state, int32_t size, int32_t period);

/*
 * 1 when the `size` bytes at `state` are a whole state of this layout, as
 * Init and the pushes leave one: aligned for a double, at least as long as
 * QuorvaneStreamStateSize of its period (more is allowed), the header's
 * fields each in range and consistent with one another (the counts of prices
 * taken and held, the angle and the step carried to the next index, the
 * cycle period 0 to 60), and the reference waves and their sums those of the
 * period, bit for bit. Otherwise 0. It reads nothing outside the `size`
 * bytes and changes nothing. It costs about as much as Init: about one
 * cosine and one sine per sample of the window.
 *
 * The newest prices in the state are not checked: any float is a price.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamCheck(const void *state, int32_t size);

/*
 * Writes the state at `state` (QuorvaneStreamStateSize(period) bytes) to
 * `saved`, followed by its seal: QUORVANE_STREAM_SEAL_BYTES bytes that hold
 * "QVSEALED", the state's length as a little-endian uint32, and the CRC-32C
 * (Castagnoli) of the state's bytes and the seal's first 12, as a
 * little-endian uint32: the same seal for the same bytes on every target.
 * Returns the bytes written, QuorvaneStreamStateSize(period) +
 * QUORVANE_STREAM_SEAL_BYTES; or 0, writing nothing, where `state` is null,
 * not aligned for a double or its header is refused (as Push refuses it),
 * `saved` is null, or `size` is less than that. `saved` needs no alignment.
 * It checks the header only, and costs about a copy of the state.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamSave(const void *state, void *saved, int32_t size);

/*
 * Takes the `savedSize` bytes at `saved`, as QuorvaneStreamSave wrote them
 * (the state, then its seal, nothing after), into `state`: `stateSize`
 * bytes aligned for a double, at least QuorvaneStreamStateSize(period).
 * Returns 1 where the seal is there and agrees with the bytes, and the copy
 * passes QuorvaneStreamCheck. Returns 0 otherwise: where the seal is
 * missing or disagrees, or the sizes do not fit, nothing is written; where
 * the copy fails the check, the state is left refused by every call.
 * `saved` may be `state` itself. It costs about as much as Check.
 *
 * States written before the seal (the state's bytes alone) have no seal:
 * Load refuses them, and QuorvaneStreamCheck takes them as before.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamLoad(const void *saved, int32_t savedSize, void *state,
                                                                    int32_t stateSize);

/*
 * Takes the next price. Where its index is computed (indices 0 to `period`
 * are warm-up, as for the three exports) writes the phasor angle, the cycle
 * period and the trend state at that index to values[0], values[1] and
 * values[2] and returns 1. In the warm-up returns 0 and leaves `values`
 * untouched. A null `values` takes the price all the same. A null `state`,
 * or one whose header is not that of a state (see above), takes nothing and
 * returns 0. Every price is taken, NaN and infinities included; every
 * written value is finite.
 *
 * A state that passed only the header's check may still hold damaged
 * reference waves. A push finds them out at the first window whose angle is
 * not a number: it stops there, before writing that index, and the state is
 * refused by every call from then on.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPush(void *state, float price, float values[3]);

/*
 * The values that QuorvaneStreamPush(state, price, values) would write, for a
 * price that is not taken: a chart's bar that is still forming. Writes them
 * to values[0], values[1] and values[2] and returns 1, bit for bit what the
 * push of the same price would give, and changes not a byte of the state.
 * Returns 0, with `values` untouched, where the push would return 0: the new
 * index is warm-up, or the state is refused; also for a null `values`. It
 * costs at most what a push costs.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPeek(const void *state, float price, float values[3]);

/*
 * Takes `count` prices, as `count` calls of QuorvaneStreamPush would, and
 * writes each computed index j (0 to count - 1) of the prices to phasor[j],
 * cyclePeriod[j] and trendState[j], leaving warm-up indices untouched; any of
 * the three arrays may be null. Returns how many indices were computed. An
 * output array may be `prices` itself; they must not overlap otherwise.
 * Nothing is taken for a null `state` or `prices` or a `count` below 1.
 */
QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPushMany(void *state, const float *prices, int32_t count,
                                                                        float *phasor, float *cyclePeriod,
                                                                        float *trendState);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_STREAM_H */
