// A stream's state saved for elsewhere (a file, another process): its bytes
// followed by a seal, a checksum of them, so that a load can tell the bytes
// saved from bytes damaged or edited on the way. The full check of a state
// (IsWholeStream) tells that the bytes are a state the pushes could have
// left; the seal tells that they are the ones that were saved.
//
// The seal, 16 bytes after the state's, the same on every target:
//   bytes 0-7   "QVSEALED"
//   bytes 8-11  the state's length in bytes, a little-endian uint32
//   bytes 12-15 the CRC-32C of the state's bytes and bytes 0-11 of the seal,
//               a little-endian uint32
#ifndef QUORVANE_STREAM_SAVED_STREAM_H
#define QUORVANE_STREAM_SAVED_STREAM_H

#include <cstdint>

namespace quorvane {

inline constexpr int32_t kSealBytes = 16;

// Writes the state at `state`, as its header describes it, and its seal to
// `saved`; the bytes written, or 0 (nothing written) where the header is
// refused, `saved` is null or `size` is too small.
int32_t SaveStream(const void *state, void *saved, int64_t size);

// Takes the `savedSize` bytes at `saved`, where they are a state followed by
// its seal and the seal agrees, into `state` (`stateSize` bytes aligned for
// a double), and checks the copy in full. False where the seal is missing or
// disagrees (nothing written), or where the copy fails the full check (the
// copy is then left refused by every call).
bool LoadStream(const void *saved, int64_t savedSize, void *state, int64_t stateSize);

}  // namespace quorvane

#endif
