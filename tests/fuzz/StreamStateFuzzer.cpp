// libFuzzer target: stream states changed anywhere, in any number of bytes.
// A state of a window the input chooses takes a history, then the input's
// edits are laid over its bytes, in a heap block of exactly the state's size
// (AddressSanitizer sees any byte read or written past it). Check must not
// fault; every peek, push and batch on the changed state must either refuse
// or write values the library can write; a state Check took stays one that
// it takes; and Check refuses every shorter length. The unchanged state,
// saved with its seal, is loaded with the same edits laid over its bytes
// (not the seal's, which an input could otherwise write to agree): Load
// must not fault, takes the bytes where no byte changed, and what it takes
// passes Check (a changed state that it takes would be a CRC-32C collision,
// one in 2^32).
//
// Input: byte 0 the period (1 to 40), bytes 1-2 the prices of the history,
// then edits of three bytes each: a 16-bit offset into the state and a byte
// to XOR there.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "quorvane_stream.h"

namespace {

constexpr uint32_t kSentinel = 0x7FC0DEADu;

float Sentinel() {
  float value;
  std::memcpy(&value, &kSentinel, sizeof value);
  return value;
}

bool IsSentinel(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kSentinel;
}

// Values the library can write: a finite angle from -270 to 180 (and a few
// billionths), a whole cycle period from 0 to 60, a trend of -1, 0 or +1.
void ExpectInRange(const float values[3]) {
  const float angle = values[0], cyclePeriod = values[1], trend = values[2];
  if (!std::isfinite(angle) || angle < -270.0f || angle > 180.001f) __builtin_trap();
  if (!(cyclePeriod >= 0.0f && cyclePeriod <= 60.0f) || cyclePeriod != std::floor(cyclePeriod)) __builtin_trap();
  if (trend != -1.0f && trend != 0.0f && trend != 1.0f) __builtin_trap();
}

void ExerciseCalls(void *state) {
  const float prices[] = {101.0f, NAN, 99.5f};
  for (float price : prices) {
    float values[3] = {Sentinel(), Sentinel(), Sentinel()};
    const int32_t peeked = QuorvaneStreamPeek(state, price, values);
    if (peeked == 1) ExpectInRange(values);
    if (peeked != 0 && peeked != 1) __builtin_trap();
    const int32_t pushed = QuorvaneStreamPush(state, price, values);
    if (pushed == 1) ExpectInRange(values);
    if (pushed != 0 && pushed != 1) __builtin_trap();
  }
  constexpr int32_t kBatch = 8;
  float batch[kBatch], outputs[3][kBatch];
  for (int32_t j = 0; j < kBatch; ++j) {
    batch[j] = 100.0f + static_cast<float>(j % 3);
    outputs[0][j] = outputs[1][j] = outputs[2][j] = Sentinel();
  }
  const int32_t computed = QuorvaneStreamPushMany(state, batch, kBatch, outputs[0], outputs[1], outputs[2]);
  int32_t written = 0;
  for (int32_t j = 0; j < kBatch; ++j) {
    if (IsSentinel(outputs[0][j])) continue;
    ++written;
    const float values[3] = {outputs[0][j], outputs[1][j], outputs[2][j]};
    ExpectInRange(values);
  }
  if (written != computed) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  const int32_t period = 1 + data[0] % 40;
  const int32_t history = (data[1] | (data[2] << 8)) % 1200;
  const int32_t bytes = QuorvaneStreamStateSize(period);

  std::vector<double> fresh(static_cast<size_t>(bytes) / sizeof(double));
  if (QuorvaneStreamInit(fresh.data(), bytes, period) != 1) __builtin_trap();
  std::vector<float> prices(static_cast<size_t>(history));
  double price = 100.0;
  for (int32_t i = 0; i < history; ++i) {
    price += ((i * 7919) % 13 - 6) * 0.25;
    prices[static_cast<size_t>(i)] = i % 97 == 13 ? NAN : static_cast<float>(price);
  }
  if (history > 0) QuorvaneStreamPushMany(fresh.data(), prices.data(), history, nullptr, nullptr, nullptr);

  // new[] gives memory aligned for a double, and the block ends with the state.
  std::unique_ptr<unsigned char[]> state(new unsigned char[static_cast<size_t>(bytes)]);
  std::memcpy(state.get(), fresh.data(), static_cast<size_t>(bytes));
  for (size_t at = 3; at + 3 <= size; at += 3) {
    const size_t offset = static_cast<size_t>(data[at] | (data[at + 1] << 8)) % static_cast<size_t>(bytes);
    state[offset] ^= data[at + 2];
  }

  // The saved form, edited as the state was, in a heap block of exactly its size.
  const int32_t savedBytes = bytes + QUORVANE_STREAM_SEAL_BYTES;
  std::unique_ptr<unsigned char[]> saved(new unsigned char[static_cast<size_t>(savedBytes)]);
  if (QuorvaneStreamSave(fresh.data(), saved.get(), savedBytes) != savedBytes) __builtin_trap();
  for (size_t at = 3; at + 3 <= size; at += 3) {
    const size_t offset = static_cast<size_t>(data[at] | (data[at + 1] << 8)) % static_cast<size_t>(bytes);
    saved[offset] ^= data[at + 2];
  }
  const bool changed = std::memcmp(saved.get(), fresh.data(), static_cast<size_t>(bytes)) != 0;
  std::vector<double> loaded(static_cast<size_t>(bytes) / sizeof(double));
  const int32_t load = QuorvaneStreamLoad(saved.get(), savedBytes, loaded.data(), bytes);
  if (load != 0 && load != 1) __builtin_trap();
  if (!changed && load != 1) __builtin_trap();
  if (load == 1 && QuorvaneStreamCheck(loaded.data(), bytes) != 1) __builtin_trap();

  const int32_t taken = QuorvaneStreamCheck(state.get(), bytes);
  if (taken != 0 && taken != 1) __builtin_trap();
  for (int32_t shorter : {0, 1, 8, bytes / 2, bytes - 8, bytes - 1}) {
    if (shorter >= 0 && shorter < bytes && QuorvaneStreamCheck(state.get(), shorter) != 0) __builtin_trap();
  }
  ExerciseCalls(state.get());
  if (taken == 1 && QuorvaneStreamCheck(state.get(), bytes) != 1) __builtin_trap();
  return 0;
}
