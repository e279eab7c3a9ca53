#include "stream/SavedStream.h"

#include <cstring>

#include "quorvane_stream.h"
#include "stream/Crc32c.h"
#include "stream/PriceStream.h"
#include "stream/StreamLayout.h"

namespace quorvane {

namespace {

static_assert(kSealBytes == QUORVANE_STREAM_SEAL_BYTES, "the header's seal length");

constexpr unsigned char kSealTag[8] = {'Q', 'V', 'S', 'E', 'A', 'L', 'E', 'D'};

void PutLittleEndian(uint32_t value, unsigned char *to) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The seal of `length` bytes of a state.
void MakeSeal(const unsigned char *bytes, uint32_t length, unsigned char seal[kSealBytes]) {
  std::memcpy(seal, kSealTag, sizeof kSealTag);
  PutLittleEndian(length, seal + 8);
  PutLittleEndian(Crc32c(seal, 12, Crc32c(bytes, length)), seal + 12);
}

bool IsAlignedState(const void *memory) {
  return memory != nullptr && reinterpret_cast<uintptr_t>(memory) % kStateAlignment == 0;
}

}  // namespace

int32_t SaveStream(const void *state, void *saved, int64_t size) {
  if (!IsAlignedState(state) || saved == nullptr || !HasUsableHeader(state)) return 0;
  const int64_t stateBytes = StateBytes(static_cast<const StreamHeader *>(state)->period);
  if (size < stateBytes + kSealBytes) return 0;
  unsigned char *to = static_cast<unsigned char *>(saved);
  const unsigned char *from = static_cast<const unsigned char *>(state);
  std::memmove(to, from, static_cast<size_t>(stateBytes));
  unsigned char seal[kSealBytes];
  MakeSeal(from, static_cast<uint32_t>(stateBytes), seal);
  std::memcpy(to + stateBytes, seal, sizeof seal);
  return static_cast<int32_t>(stateBytes + kSealBytes);
}

bool LoadStream(const void *saved, int64_t savedSize, void *state, int64_t stateSize) {
  if (saved == nullptr || !IsAlignedState(state) || savedSize < kHeaderBytes + kSealBytes) return false;
  const unsigned char *from = static_cast<const unsigned char *>(saved);
  const int64_t stateBytes = savedSize - kSealBytes;
  unsigned char seal[kSealBytes];
  MakeSeal(from, static_cast<uint32_t>(stateBytes), seal);
  if (std::memcmp(seal, from + stateBytes, sizeof seal) != 0) return false;
  // The seal names the bytes saved; whether they make a state of this
  // layout, and of the length they have, is the full check's to say. The
  // period is read before the copy, which may fill the memory it is read from.
  StreamHeader header;
  std::memcpy(&header, from, sizeof header);
  if (!TakesStreamPeriod(header.period) || StateBytes(header.period) != stateBytes || stateSize < stateBytes) {
    return false;
  }
  std::memmove(state, from, static_cast<size_t>(stateBytes));
  if (IsWholeStream(state, stateBytes)) return true;
  header.tag = 0;  // a layout no call takes
  std::memcpy(state, &header.tag, sizeof header.tag);
  return false;
}

}  // namespace quorvane

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamSave(const void *state, void *saved,
                                                                               int32_t size) {
  return quorvane::SaveStream(state, saved, size);
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamLoad(const void *saved, int32_t savedSize,
                                                                               void *state, int32_t stateSize) {
  return quorvane::LoadStream(saved, savedSize, state, stateSize) ? 1 : 0;
}
