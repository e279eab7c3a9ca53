// The stream runs the three exports' own sample loop, split at every price:
// the same window sums (through the same kernels), the same angle chain and
// the same three steps, so that a stream's values are the exports' bits. Its
// state carries what the loop carries from one sample to the next: the last
// prices, the previous angle and the cycle period's last step, and the
// reference waves of the window, worked out once.
//
// A state's bytes may come from anywhere: a file, another process, memory a
// host overwrote. Every call that takes a state checks its header first, in
// a few comparisons, and refuses it unless each field is in range and the
// buffer's bounds follow from them, so that no value of any field makes a
// call read or write outside the state the header describes. What the header
// cannot tell (the reference waves, the exact agreement of the counts) the
// full check tells, at the cost of setting the state up anew.
#include "stream/PriceStream.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "indicators/CyclePeriodStep.h"
#include "indicators/PhasorIndicatorStep.h"
#include "indicators/SampleLoop.h"
#include "indicators/TrendStateStep.h"
#include "math/FloatingPointEnvironment.h"
#include "phasor/PhasorEstimator.h"
#include "phasor/ReferenceWave.h"
#include "quorvane_stream.h"
#include "stream/SingleWindow.h"

namespace quorvane {

namespace {

static_assert(kLongestStreamPeriod == QUORVANE_STREAM_MAX_PERIOD, "the header's maximum");

constexpr int32_t kLongestCyclePeriodWritten = static_cast<int32_t>(kLongestCyclePeriod);

// Where the reference waves and the buffer of a state of `period` lie. A
// caller that was given the state as const only reads through them.
struct StreamParts {
  double *cosine;
  double *negatedSine;
  float *buffer;
};

StreamParts Parts(const void *memory, int32_t period) {
  unsigned char *bytes = static_cast<unsigned char *>(const_cast<void *>(memory));
  double *cosine = reinterpret_cast<double *>(bytes + WavesOffset());
  return {cosine, cosine + period, reinterpret_cast<float *>(bytes + BufferOffset(period))};
}

bool IsAligned(const void *memory) {
  return memory != nullptr && reinterpret_cast<uintptr_t>(memory) % kStateAlignment == 0;
}

// What every call checks of a state: each header field in its range, and the
// counts as they bound the buffer. With these, a window never reads before
// the buffer's start (the buffer holds every price taken until it first
// fills, and after that the period - 1 that the next window needs besides the
// new price), a batch never writes past its end, no count overflows, and the
// chain's arithmetic meets finite numbers only (NaN fails every comparison).
bool IsUsableHeader(const StreamHeader &header) {
  return header.tag == kStreamTag && TakesStreamPeriod(header.period) &&
         header.capacity == BufferCapacity(header.period) && header.taken >= 0 && header.taken <= kMostPricesTaken &&
         header.held <= header.capacity && header.held <= header.taken &&
         header.held >= std::min<int64_t>(header.taken, header.period - 1) && header.previousAngle >= kLowestAngle &&
         header.previousAngle <= kHighestAngle && header.previousStep >= 0.0 && header.previousStep <= kLargestStep &&
         header.cyclePeriod >= 0 && header.cyclePeriod <= kLongestCyclePeriodWritten;
}

bool IsUsableState(const void *memory) {
  return IsAligned(memory) && IsUsableHeader(*static_cast<const StreamHeader *>(memory));
}

bool SameBits(const void *a, const void *b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// The counts as pushes leave them: until the buffer first fills it holds
// every price; after that, each time it filled, all but the kept period - 1
// prices were dropped, and at least one price was added since.
bool CountsAgree(const StreamHeader &header) {
  if (header.taken <= header.capacity) return header.held == header.taken;
  const int64_t dropped = header.capacity - (header.period - 1);
  return header.held >= header.period && (header.taken - header.held) % dropped == 0;
}

// The chain's fields as the loop leaves them: all 0 (positive zeros) until
// the first index is computed; after that, a cycle period that is the one of
// the last step used.
bool ChainAgrees(const StreamHeader &header) {
  if (std::signbit(header.previousAngle) && header.previousAngle == 0.0) return false;
  if (std::signbit(header.previousStep)) return false;
  if (header.taken <= FirstComputedIndex(header.period)) {
    return header.previousAngle == 0.0 && header.previousStep == 0.0 && header.cyclePeriod == 0;
  }
  CyclePeriodTracker fromStep;
  return fromStep.Next(header.previousStep) == header.cyclePeriod;
}

// The reference waves and their sums are those that InitStream works out for
// the period, bit for bit.
bool WavesAgree(const StreamHeader &header, const void *memory) {
  const int32_t period = header.period;
  const StreamParts parts = Parts(memory, period);
  double cosine[kWaveChunk];
  double negatedSine[kWaveChunk];
  WaveSums sums;
  const PhasorKernel &kernel = SelectPhasorKernel(InstructionSet::Fastest, period);
  for (int32_t first = 1; first <= period; first += std::min(kWaveChunk, period - first + 1)) {
    const int32_t length = std::min(kWaveChunk, period - first + 1);
    FillReferenceWaves(kernel, period, first, length, cosine, negatedSine);
    const size_t bytes = static_cast<size_t>(length) * sizeof(double);
    if (!SameBits(cosine, parts.cosine + (first - 1), bytes) ||
        !SameBits(negatedSine, parts.negatedSine + (first - 1), bytes)) {
      return false;
    }
    AddToWaveSums(cosine, negatedSine, length, sums);
  }
  return SameBits(&sums, &header.waveSums, sizeof sums);
}

// A state whose reference waves turn out damaged (a window's raw angle is
// not a number) is refused from then on: its tag no longer names a layout.
void Refuse(StreamHeader &header) { header.tag = 0; }

bool IsRawAngle(double rawAngle) { return rawAngle >= -kHighestAngle && rawAngle <= kHighestAngle; }

// The three values at a computed index, from its raw angle and the chain so far.
struct SampleValues {
  float phasor, cyclePeriod, trendState;
};

SampleValues NextValues(double rawAngle, AngleChain &chain, CyclePeriodTracker &tracker) {
  return chain.Next(rawAngle, [&](double angle, double previousAngle) {
    return SampleValues{PhasorIndicatorStep(angle, previousAngle), tracker.Step(angle, previousAngle),
                        TrendStateStep(angle, previousAngle)};
  });
}

}  // namespace

bool HasUsableHeader(const void *memory) { return IsUsableState(memory); }

int32_t StreamStateSize(int32_t period) {
  return TakesStreamPeriod(period) ? static_cast<int32_t>(StateBytes(period)) : 0;
}

bool InitStream(void *memory, int64_t size, int32_t period) {
  if (!IsAligned(memory) || !TakesStreamPeriod(period) || size < StateBytes(period)) return false;
  const ScopedFloatingPointEnvironment environment;
  // Every byte is set, the padding included, so that two streams that took
  // the same prices are the same bytes.
  std::memset(memory, 0, static_cast<size_t>(StateBytes(period)));
  StreamHeader header{};
  header.tag = kStreamTag;
  header.period = period;
  header.capacity = BufferCapacity(period);
  const StreamParts parts = Parts(memory, period);
  // Each wave value is worked out on its own, so the whole wave at once has
  // the bits of the exports' wave, filled a chunk at a time (and every
  // kernel's lanes give the same bits).
  FillReferenceWaves(SelectPhasorKernel(InstructionSet::Fastest, period), period, 1, period, parts.cosine,
                     parts.negatedSine);
  AddToWaveSums(parts.cosine, parts.negatedSine, period, header.waveSums);
  std::memcpy(memory, &header, sizeof header);
  return true;
}

bool IsWholeStream(const void *memory, int64_t size) {
  if (!IsAligned(memory) || size < kHeaderBytes) return false;
  StreamHeader header;
  std::memcpy(&header, memory, sizeof header);
  if (!IsUsableHeader(header) || header.reserved != 0 || size < StateBytes(header.period) || !CountsAgree(header)) {
    return false;
  }
  const ScopedFloatingPointEnvironment environment;
  return ChainAgrees(header) && WavesAgree(header, memory);
}

int32_t PushPrices(void *state, const float *prices, int32_t count, float *phasor, float *cyclePeriod,
                   float *trendState, InstructionSet instructionSet) {
  if (!IsUsableState(state) || prices == nullptr || count < 1) return 0;
  const ScopedFloatingPointEnvironment environment;
  StreamHeader &stream = *static_cast<StreamHeader *>(state);
  const int32_t period = stream.period;
  const StreamParts parts = Parts(state, period);
  const int32_t kept = period - 1;
  const int64_t first = FirstComputedIndex(period);
  const PhasorKernel &kernel = SelectPhasorKernel(instructionSet, static_cast<int64_t>(count) * period);
  AngleChain chain{stream.previousAngle};
  CyclePeriodTracker tracker(stream.previousStep, stream.cyclePeriod);
  PhasorBlock phasors;
  int32_t computed = 0;

  // The prices go into the buffer a batch at a time, each batch before any
  // of its values is written (so that an output may be `prices` itself), and
  // every window is summed from the buffer.
  for (int32_t done = 0; done < count;) {
    if (stream.held == stream.capacity) {
      std::memmove(parts.buffer, parts.buffer + (stream.held - kept), static_cast<size_t>(kept) * sizeof(float));
      stream.held = kept;
    }
    const int32_t batch = std::min(count - done, stream.capacity - stream.held);
    std::memcpy(parts.buffer + stream.held, prices + done, static_cast<size_t>(batch) * sizeof(float));
    // Price `done + k` has index stream.taken + k and lies at buffer[held + k].
    for (int64_t k = std::max<int64_t>(0, first - stream.taken); k < batch; k += kWindowBlock) {
      const int32_t windows = static_cast<int32_t>(std::min<int64_t>(kWindowBlock, batch - k));
      const int32_t newest = stream.held + static_cast<int32_t>(k);
      if (windows == 1) {
        phasors.rawAngle[0] = SingleWindowRawAngle(kernel, period, stream.waveSums, parts.cosine, parts.negatedSine,
                                                   parts.buffer[newest], parts.buffer + newest);
      } else {
        EstimateWithWholeWaves(kernel, period, stream.waveSums, parts.cosine, parts.negatedSine, parts.buffer, newest,
                               windows, phasors);
      }
      for (int32_t w = 0; w < windows; ++w) {
        if (!IsRawAngle(phasors.rawAngle[w])) {
          Refuse(stream);
          return computed;
        }
        const SampleValues values = NextValues(phasors.rawAngle[w], chain, tracker);
        const size_t at = static_cast<size_t>(done + k + w);
        if (phasor != nullptr) phasor[at] = values.phasor;
        if (cyclePeriod != nullptr) cyclePeriod[at] = values.cyclePeriod;
        if (trendState != nullptr) trendState[at] = values.trendState;
        ++computed;
      }
    }
    stream.held += batch;
    stream.taken += batch;
    done += batch;
  }
  stream.previousAngle = chain.previousAngle;
  stream.previousStep = tracker.previousStep();
  stream.cyclePeriod = tracker.cyclePeriod();
  return computed;
}

int32_t PeekPrice(const void *state, float price, float *values, InstructionSet instructionSet) {
  if (!IsUsableState(state) || values == nullptr) return 0;
  const StreamHeader &stream = *static_cast<const StreamHeader *>(state);
  if (stream.taken < FirstComputedIndex(stream.period)) return 0;  // the new index is warm-up
  const ScopedFloatingPointEnvironment environment;
  const int32_t period = stream.period;
  const StreamParts parts = Parts(state, period);
  const PhasorKernel &kernel = SelectPhasorKernel(instructionSet, period);

  // The window of the new price, as a push sums it: the price, then the
  // buffer's newest prices (past the warm-up it holds the period - 1 needed).
  const double rawAngle = SingleWindowRawAngle(kernel, period, stream.waveSums, parts.cosine, parts.negatedSine, price,
                                               parts.buffer + stream.held);
  if (!IsRawAngle(rawAngle)) return 0;  // damaged waves: a push refuses the state

  AngleChain chain{stream.previousAngle};
  CyclePeriodTracker tracker(stream.previousStep, stream.cyclePeriod);
  const SampleValues next = NextValues(rawAngle, chain, tracker);
  values[0] = next.phasor;
  values[1] = next.cyclePeriod;
  values[2] = next.trendState;
  return 1;
}

}  // namespace quorvane

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamStateSize(int32_t period) {
  return quorvane::StreamStateSize(period);
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamInit(void *state, int32_t size,
                                                                               int32_t period) {
  return quorvane::InitStream(state, size, period) ? 1 : 0;
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamCheck(const void *state, int32_t size) {
  return quorvane::IsWholeStream(state, size) ? 1 : 0;
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPush(void *state, float price,
                                                                               float values[3]) {
  float *const phasor = values;
  float *const cyclePeriod = values == nullptr ? nullptr : values + 1;
  float *const trendState = values == nullptr ? nullptr : values + 2;
  return quorvane::PushPrices(state, &price, 1, phasor, cyclePeriod, trendState, quorvane::InstructionSet::Fastest);
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPeek(const void *state, float price,
                                                                               float values[3]) {
  return quorvane::PeekPrice(state, price, values, quorvane::InstructionSet::Fastest);
}

extern "C" QUORVANE_STREAM_API int32_t QUORVANE_STREAM_CALL QuorvaneStreamPushMany(void *state, const float *prices,
                                                                                   int32_t count, float *phasor,
                                                                                   float *cyclePeriod,
                                                                                   float *trendState) {
  return quorvane::PushPrices(state, prices, count, phasor, cyclePeriod, trendState, quorvane::InstructionSet::Fastest);
}
