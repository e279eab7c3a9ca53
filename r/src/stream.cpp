// quorvane_stream(): a stream of the stream library in memory that an R
// external pointer owns, freed by its finalizer.
//
// Beside the library's state the package keeps how many prices the newest
// is past the newest unusable (missing, NaN or infinite) one, at most the
// period: below the period, the window ending at the newest price holds an
// unusable one, and the values there are NA, as the batch functions give
// them.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "prices.h"
#include "quorvane_stream.h"
#include "stream/StreamLayout.h"

namespace {

using quorvane_r::ReadPrices;

// What the external pointer points at. The state follows the 16 bytes of the
// package's own fields, so that it is aligned for a double as the library
// asks (malloc's memory is aligned for any type).
struct Stream {
  int32_t period;
  int32_t size;   // bytes of the state
  int32_t clean;  // prices past the newest unusable one, at most the period
  int32_t reserved;
  double state[1];  // `size` bytes in fact
};
static_assert(offsetof(Stream, state) == 16, "the state follows the package's fields");

Stream *Allocate(int32_t period) {
  const int32_t size = QuorvaneStreamStateSize(period);
  if (size == 0) return nullptr;
  Stream *stream = static_cast<Stream *>(std::calloc(1, offsetof(Stream, state) + static_cast<size_t>(size)));
  if (stream == nullptr) Rf_error("quorvane: no memory for a stream of period %d", period);
  stream->period = period;
  stream->size = size;
  stream->clean = period;  // no price before the first is unusable
  return stream;
}

void Finalize(SEXP pointer) {
  std::free(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

SEXP Wrap(Stream *stream) {
  SEXP pointer = PROTECT(R_MakeExternalPtr(stream, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(pointer, Finalize, TRUE);
  UNPROTECT(1);
  return pointer;
}

// The stream behind an external pointer; an error for one whose memory is
// gone (a stream read back by readRDS or load: R saves no external memory).
Stream *Unwrap(SEXP pointer) {
  if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrAddr(pointer) == nullptr) {
    Rf_error(
        "`stream`: its memory is gone (R does not save it with the session or in saveRDS): "
        "keep save_stream()'s bytes and load_stream() them instead");
  }
  return static_cast<Stream *>(R_ExternalPtrAddr(pointer));
}

int64_t Taken(const Stream *stream) { return reinterpret_cast<const quorvane::StreamHeader *>(stream->state)->taken; }

void Refused() { Rf_error("quorvane: the stream library refused this stream's state; nothing was taken"); }

int32_t CleanAfter(int32_t clean, int32_t period, float price) {
  if (!std::isfinite(price)) return 0;
  return clean < period ? clean + 1 : period;
}

// The three values as R gets them: NA in the warm-up and where the window
// holds an unusable price.
SEXP Values(bool computed, int32_t clean, int32_t period, const float values[3]) {
  SEXP result = PROTECT(Rf_allocVector(REALSXP, 3));
  for (int k = 0; k < 3; ++k) {
    REAL(result)[k] = computed && clean >= period ? static_cast<double>(values[k]) : NA_REAL;
  }
  UNPROTECT(1);
  return result;
}

// How many prices the newest in a loaded state is past the newest unusable
// one, from the newest prices that the state holds (the last period - 1 are
// there, which is all the rule looks at).
int32_t CleanCount(const Stream *stream) {
  const auto *header = reinterpret_cast<const quorvane::StreamHeader *>(stream->state);
  const float *buffer = reinterpret_cast<const float *>(reinterpret_cast<const unsigned char *>(stream->state) +
                                                        quorvane::BufferOffset(stream->period));
  const int64_t last = header->taken < stream->period - 1 ? header->taken : stream->period - 1;
  for (int64_t back = 0; back < last; ++back) {
    if (!std::isfinite(buffer[header->held - 1 - back])) return static_cast<int32_t>(back);
  }
  return stream->period;
}

}  // namespace

extern "C" SEXP quorvane_stream_new(SEXP periodArgument) {
  Stream *stream = Allocate(Rf_asInteger(periodArgument));
  if (stream == nullptr) Rf_error("quorvane: a stream's period is from 2 to %d", QUORVANE_STREAM_MAX_PERIOD);
  if (QuorvaneStreamInit(stream->state, stream->size, stream->period) != 1) {
    std::free(stream);
    Rf_error("quorvane: a stream of period %d could not be set up", Rf_asInteger(periodArgument));
  }
  return Wrap(stream);
}

extern "C" SEXP quorvane_stream_period(SEXP pointer) { return Rf_ScalarInteger(Unwrap(pointer)->period); }

extern "C" SEXP quorvane_stream_taken(SEXP pointer) {
  return Rf_ScalarReal(static_cast<double>(Taken(Unwrap(pointer))));
}

// price: one double, checked by the R code to lie within the float range.
extern "C" SEXP quorvane_stream_push(SEXP pointer, SEXP priceArgument) {
  Stream *stream = Unwrap(pointer);
  const float price = static_cast<float>(Rf_asReal(priceArgument));
  float values[3];
  const int64_t taken = Taken(stream);
  const bool computed = QuorvaneStreamPush(stream->state, price, values) == 1;
  if (Taken(stream) != taken + 1) Refused();
  stream->clean = CleanAfter(stream->clean, stream->period, price);
  return Values(computed, stream->clean, stream->period, values);
}

extern "C" SEXP quorvane_stream_peek(SEXP pointer, SEXP priceArgument) {
  const Stream *stream = Unwrap(pointer);
  const float price = static_cast<float>(Rf_asReal(priceArgument));
  float values[3];
  const bool computed = QuorvaneStreamPeek(stream->state, price, values) == 1;
  if (!computed && Taken(stream) > stream->period) Refused();  // past the warm-up there are always values
  return Values(computed, CleanAfter(stream->clean, stream->period, price), stream->period, values);
}

// prices: a double vector. Gives a length(prices) x 3 double matrix, or, for
// a finite price beyond the float range, its position (a double, counted
// from 1), with nothing taken.
extern "C" SEXP quorvane_stream_push_many(SEXP pointer, SEXP prices) {
  Stream *stream = Unwrap(pointer);
  const R_xlen_t count = XLENGTH(prices);
  if (count > std::numeric_limits<int32_t>::max()) Rf_error("quorvane: more than 2^31 - 1 prices in one call");
  float *single = reinterpret_cast<float *>(R_alloc(static_cast<size_t>(count) + 1, sizeof(float)));
  bool unusable = false;
  const int64_t beyond = ReadPrices(REAL(prices), count, single, &unusable);
  if (beyond >= 0) return Rf_ScalarReal(static_cast<double>(beyond + 1));
  float *values = reinterpret_cast<float *>(R_alloc(3 * static_cast<size_t>(count) + 1, sizeof(float)));
  for (R_xlen_t i = 0; i < 3 * count; ++i) values[i] = NAN;  // indices in the warm-up stay unwritten
  SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(count), 3));
  if (count > 0) {
    const int64_t taken = Taken(stream);
    QuorvaneStreamPushMany(stream->state, single, static_cast<int32_t>(count), values, values + count,
                           values + 2 * count);
    if (Taken(stream) != taken + count) Refused();
  }
  double *out = REAL(result);
  for (R_xlen_t i = 0; i < count; ++i) {
    stream->clean = CleanAfter(stream->clean, stream->period, single[i]);
    for (int k = 0; k < 3; ++k) {
      const float value = values[k * count + i];
      out[k * count + i] = stream->clean >= stream->period && !std::isnan(value) ? static_cast<double>(value) : NA_REAL;
    }
  }
  UNPROTECT(1);
  return result;
}

// The longest period a stream takes, for the R code's check of `n`.
extern "C" SEXP quorvane_stream_longest_period() { return Rf_ScalarInteger(QUORVANE_STREAM_MAX_PERIOD); }

// Saving and loading: the library's own sealed bytes (QuorvaneStreamSave: the
// state followed by a CRC-32C seal), the same as a C host saves and as the
// Python package's to_bytes() gives. These two functions are the one place
// that knows how a saved stream looks.
extern "C" SEXP quorvane_stream_save(SEXP pointer) {
  const Stream *stream = Unwrap(pointer);
  const int32_t saved = stream->size + QUORVANE_STREAM_SEAL_BYTES;
  SEXP bytes = PROTECT(Rf_allocVector(RAWSXP, saved));
  if (QuorvaneStreamSave(stream->state, RAW(bytes), saved) != saved) {
    UNPROTECT(1);
    Rf_error("the stream's state could not be saved: the library refused its header");
  }
  UNPROTECT(1);
  return bytes;
}

// bytes: a raw vector, sealed as quorvane_stream_save writes it, or a state's
// bytes alone as earlier versions saved them (which only the field-by-field
// check can vouch for). Gives a stream, or a character string that says why
// the bytes are not one, for the R code's error.
extern "C" SEXP quorvane_stream_load(SEXP bytes) {
  const R_xlen_t length = XLENGTH(bytes);
  const unsigned char *data = RAW(bytes);
  constexpr R_xlen_t kHeader = quorvane::kHeaderBytes;
  char message[200];
  if (length < kHeader) {
    std::snprintf(message, sizeof message, "is not a stream's state: it is shorter than a state's header (%lld bytes)",
                  static_cast<long long>(kHeader));
    return Rf_mkString(message);
  }
  uint64_t tag;
  int32_t period;
  std::memcpy(&tag, data + offsetof(quorvane::StreamHeader, tag), sizeof tag);
  std::memcpy(&period, data + offsetof(quorvane::StreamHeader, period), sizeof period);
  if (tag >> 8 != quorvane::kStreamTag >> 8) {
    return Rf_mkString("is not a stream's state: it does not begin with a stream's tag");
  }
  if (tag != quorvane::kStreamTag) {
    return Rf_mkString("is a stream's state of another layout, which this build of the library does not read");
  }
  if (period < 2 || period > QUORVANE_STREAM_MAX_PERIOD) {
    std::snprintf(message, sizeof message, "is not a stream's state: its period is not one a stream takes (2 to %d)",
                  QUORVANE_STREAM_MAX_PERIOD);
    return Rf_mkString(message);
  }
  const int32_t size = QuorvaneStreamStateSize(period);
  const R_xlen_t sealed = static_cast<R_xlen_t>(size) + QUORVANE_STREAM_SEAL_BYTES;
  if (length != size && length != sealed) {
    std::snprintf(message, sizeof message,
                  "is %lld bytes, but a stream's state of period %d is %d bytes, or %lld with its seal",
                  static_cast<long long>(length), period, size, static_cast<long long>(sealed));
    return Rf_mkString(message);
  }
  Stream *stream = Allocate(period);
  if (length == sealed) {
    if (QuorvaneStreamLoad(data, static_cast<int32_t>(sealed), stream->state, size) != 1) {
      std::free(stream);
      return Rf_mkString(
          "is a saved stream's state whose seal does not agree with its bytes (damaged or edited "
          "since it was saved), or whose fields are out of range or disagree");
    }
  } else {
    std::memcpy(stream->state, data, static_cast<size_t>(size));
    if (QuorvaneStreamCheck(stream->state, size) != 1) {
      std::free(stream);
      return Rf_mkString(
          "is not a whole stream's state: a field is out of range or disagrees with the others, "
          "or its reference waves are not those of its period (damaged or edited bytes)");
    }
  }
  stream->clean = CleanCount(stream);
  return Wrap(stream);
}
