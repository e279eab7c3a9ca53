// A stream of prices: the state that carries the three exports' sample loop
// from one new price to the next, laid out in memory that the host provides
// (stream/StreamLayout.h).
#ifndef QUORVANE_STREAM_PRICE_STREAM_H
#define QUORVANE_STREAM_PRICE_STREAM_H

#include <cstdint>

#include "phasor/kernel/PhasorKernel.h"
#include "stream/StreamLayout.h"

namespace quorvane {

// The bytes a stream of `period` takes; 0 for a period it does not take.
int32_t StreamStateSize(int32_t period);

// Sets up a stream with no prices in `size` bytes at `memory`; false, with
// nothing touched, for arguments that InitStream cannot take.
bool InitStream(void *memory, int64_t size, int32_t period);

// The `size` bytes at `memory` are a whole state of this layout: every field
// in its range and consistent with the others and with `size`, and the
// reference waves those of the period. Reads nothing outside the `size`
// bytes, and nothing at all past the header where the header alone refuses.
bool IsWholeStream(const void *memory, int64_t size);

// The header at `memory` passes the check every call makes of it: each field
// in its range, the buffer's bounds following from them.
bool HasUsableHeader(const void *memory);

// Takes `count` prices into the stream and writes the three values at each
// computed index to the arrays that are not null, with the kernel of
// `instructionSet` for the window sums. Returns the indices computed.
int32_t PushPrices(void *state, const float *prices, int32_t count, float *phasor, float *cyclePeriod,
                   float *trendState, InstructionSet instructionSet);

// The three values that pushing `price` would write, to values[0..2], and 1;
// 0 with `values` untouched where the new index is warm-up. Changes nothing.
int32_t PeekPrice(const void *state, float price, float *values, InstructionSet instructionSet);

}  // namespace quorvane

#endif
