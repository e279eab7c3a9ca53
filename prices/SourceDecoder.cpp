/*
 * Turns a source's raw bytes, fed in pieces of any size, into text for a sink. A Stage holds back
 * the first bytes until it can tell gzip, zstd, UTF-16 or plain text, or refuse the source; then
 * it passes them and what follows along. A decompressor feeds its output to a second Stage, which
 * decides again about the text inside. Finish must follow the last piece: it delivers a head too
 * short to decide earlier and reports data cut off in the middle.
 */
#include "prices/SourceDecoder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <new>

#include "prices/PriceFileRules.h"
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

namespace {

constexpr size_t kPiece = size_t{1} << 16;  // decompressed or converted text is passed on in pieces of this size

template <size_t N>
size_t LongestOf(const rules::Magic (&table)[N]) {
  size_t longest = 0;
  for (const rules::Magic &magic : table) longest = std::max(longest, magic.bytes.size());
  return longest;
}

// One head of this length is enough to test against all three tables.
size_t LongestMagic() {
  return std::max({LongestOf(rules::kCompressed), LongestOf(rules::kRefused), LongestOf(rules::kEncodings)});
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// UTF-16 code units to UTF-8, across pieces: a unit or a surrogate pair split
// between two pieces is held until its rest arrives.
class Utf16Stage {
 public:
  Utf16Stage(const std::string &source, const TextSink &sink, bool bigEndian)
      : source_(source), sink_(sink), bigEndian_(bigEndian) {}

  void Feed(std::string_view bytes) {
    text_.clear();
    for (char c : bytes) {
      const unsigned byte = static_cast<unsigned char>(c);
      if (!haveByte_) {
        byte_ = byte;
        haveByte_ = true;
        continue;
      }
      haveByte_ = false;
      // Little-endian AC 20 becomes 0x20AC: the second byte is the high one.
      const unsigned unit = bigEndian_ ? (byte_ << 8 | byte) : (byte << 8 | byte_);
      Unit(unit);
      if (text_.size() >= kPiece) {
        sink_(text_);
        text_.clear();
      }
    }
    if (!text_.empty()) sink_(text_);
  }

  void Finish() {
    if (haveByte_)
      throw InputError(source_ + ": UTF-16 text that ends in half a character (an odd number of bytes)", "not-text");
    // Zero can mean no pending unit, since a high surrogate is at least 0xD800.
    if (high_ != 0) throw InputError(source_ + ": UTF-16 text that ends in half a surrogate pair", "not-text");
  }

 private:
  void Unit(unsigned unit) {
    if (high_ != 0) {
      if (unit < 0xDC00 || unit > 0xDFFF) Invalid();
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const unsigned code = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
      high_ = 0;
      Put(code);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      Invalid();
    } else {
      Put(unit);
    }
  }

  void Put(unsigned code) {
    if (code < 0x80) {
      text_ += static_cast<char>(code);
    } else if (code < 0x800) {
      text_ += static_cast<char>(0xC0 | code >> 6);
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      text_ += static_cast<char>(0xE0 | code >> 12);
      text_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text_ += static_cast<char>(0xF0 | code >> 18);
      text_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      text_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  [[noreturn]] void Invalid() const {
    throw InputError(source_ + ": not valid UTF-16 (a surrogate without its pair)", "not-text");
  }

  const std::string &source_;
  const TextSink &sink_;
  bool bigEndian_;
  bool haveByte_ = false;
  unsigned byte_ = 0, high_ = 0;
  std::string text_;
};

class GzipStage;
class ZstdStage;

}  // namespace

// The first bytes decide what the source is; the rest then goes straight on:
// to the text's sink, or through a decompressor to a stage of its own, or
// through UTF-16's conversion.
class SourceDecoder::Stage {
 public:
  Stage(const std::string &source, const TextSink &sink, bool compressed);
  ~Stage();
  void Feed(std::string_view bytes);
  void Finish();
  std::string_view compression() const { return compression_; }

 private:
  void Decide();
  void Pass(std::string_view bytes);

  enum class Mode { Deciding, Plain, Gzip, Zstd, Utf16 };
  const std::string &source_;
  const TextSink &sink_;
  bool insideCompression_;
  size_t wanted_;
  std::string head_;
  Mode mode_ = Mode::Deciding;
  // Declared before the decompressors, which keep a reference to it, so it is destroyed after
  // them.
  std::unique_ptr<Stage> inner_;  // after decompression
  std::unique_ptr<GzipStage> gzip_;
  std::unique_ptr<ZstdStage> zstd_;
  std::unique_ptr<Utf16Stage> utf16_;
  std::string_view compression_;
};

namespace {

// Inflates gzip data into the next Stage. ended_ is true between members, and Finish asks it to
// tell a whole file from one cut short.
class GzipStage {
 public:
  GzipStage(const std::string &source, SourceDecoder::Stage &next) : source_(source), next_(next) {
    // 16 + the largest window: a gzip header and trailer around deflate data.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~GzipStage() { inflateEnd(&stream_); }
  GzipStage(const GzipStage &) = delete;
  GzipStage &operator=(const GzipStage &) = delete;

  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      // avail_in is a uInt and may be narrower than size_t, so a very large piece is handed over
      // in slices.
      const size_t take = std::min<size_t>(bytes.size(), UINT_MAX);
      stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
      stream_.avail_in = static_cast<uInt>(take);
      while (stream_.avail_in > 0) {
        if (ended_) {
          // Zero bytes after a member are padding (tape blocks, some
          // writers' fixed-size buffers), which gzip -d ignores too.
          while (stream_.avail_in > 0 && *stream_.next_in == 0) {
            ++stream_.next_in;
            --stream_.avail_in;
          }
          if (stream_.avail_in == 0) break;
          // Another member after the end of one: gzip files may be concatenated.
          if (inflateReset(&stream_) != Z_OK) throw std::bad_alloc();
          ended_ = false;
        }
        // After the padding any further byte must begin a new gzip member; other data fails in
        // here as not valid gzip.
        Inflate();
        if (!ended_) break;  // all of the input taken
      }
      bytes.remove_prefix(take);
    }
  }

  void Finish() {
    if (!ended_) throw InputError(source_ + ": the gzip file ends before its data does: is it cut short?", "not-text");
    next_.Finish();
  }

 private:
  // Inflates until the input is taken or a member ends, passing the text on.
  void Inflate() {
    // A full out_ may leave more text inside zlib even with the input taken, so the loop runs
    // until a call leaves room.
    do {
      stream_.next_out = reinterpret_cast<Bytef *>(out_);
      stream_.avail_out = sizeof out_;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_MEM_ERROR) throw std::bad_alloc();
      // Z_BUF_ERROR only means that no progress was possible, as when the last call filled out_
      // exactly and nothing was left.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        throw InputError(source_ + ": not a valid gzip file (" +
                             (stream_.msg != nullptr ? std::string(stream_.msg) : std::string("corrupt data")) + ")",
                         "not-text");
      }
      const size_t made = sizeof out_ - stream_.avail_out;
      if (made > 0) next_.Feed(std::string_view(out_, made));
      if (status == Z_STREAM_END) {
        ended_ = true;
        return;
      }
    } while (stream_.avail_out == 0);
  }

  const std::string &source_;
  SourceDecoder::Stage &next_;
  z_stream stream_{};
  bool ended_ = false;
  char out_[kPiece];
};

// The same for zstd. Frames that follow one another need no reset, since ZSTD_decompressStream
// goes on to the next by itself.
class ZstdStage {
 public:
  ZstdStage(const std::string &source, SourceDecoder::Stage &next)
      : source_(source), next_(next), context_(ZSTD_createDStream()) {
    if (context_ == nullptr) throw std::bad_alloc();
  }
  ~ZstdStage() { ZSTD_freeDStream(context_); }
  ZstdStage(const ZstdStage &) = delete;
  ZstdStage &operator=(const ZstdStage &) = delete;

  void Feed(std::string_view bytes) {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    while (in.pos < in.size || flushing_) {
      ZSTD_outBuffer out{out_, sizeof out_, 0};
      const size_t status = ZSTD_decompressStream(context_, &out, &in);
      if (ZSTD_isError(status)) {
        throw InputError(source_ + ": not a valid zstd file (" + ZSTD_getErrorName(status) + ")", "not-text");
      }
      frameOpen_ = status != 0;
      flushing_ = out.pos == out.size;  // the output was full: more may be waiting
      if (out.pos > 0) next_.Feed(std::string_view(out_, out.pos));
    }
  }

  void Finish() {
    if (frameOpen_)
      throw InputError(source_ + ": the zstd file ends before its data does: is it cut short?", "not-text");
    next_.Finish();
  }

 private:
  const std::string &source_;
  SourceDecoder::Stage &next_;
  ZSTD_DStream *context_;
  bool frameOpen_ = true, flushing_ = false;
  char out_[kPiece];
};

}  // namespace

SourceDecoder::Stage::Stage(const std::string &source, const TextSink &sink, bool compressed)
    : source_(source), sink_(sink), insideCompression_(compressed), wanted_(LongestMagic()) {}

// Defined here because unique_ptr needs the complete GzipStage and ZstdStage to delete them, and
// these are only declared above Stage.
SourceDecoder::Stage::~Stage() = default;

void SourceDecoder::Stage::Feed(std::string_view bytes) {
  switch (mode_) {
    case Mode::Plain: return sink_(bytes);
    case Mode::Gzip: return gzip_->Feed(bytes);
    case Mode::Zstd: return zstd_->Feed(bytes);
    case Mode::Utf16: return utf16_->Feed(bytes);
    case Mode::Deciding: break;
  }
  // With wanted_ 6 and 4 bytes held, a piece of 10 gives 2 to head_; the other 8 follow through
  // Pass once Decide has sent the head, which keeps the bytes in order.
  const size_t take = std::min(bytes.size(), wanted_ - head_.size());
  head_.append(bytes.substr(0, take));
  if (head_.size() < wanted_) return;
  Decide();
  Pass(bytes.substr(take));
}

void SourceDecoder::Stage::Pass(std::string_view bytes) {
  if (!bytes.empty()) Feed(bytes);
}

void SourceDecoder::Stage::Finish() {
  // A source shorter than wanted_ is still undecided here; the mode set now is finished by the
  // tests below.
  if (mode_ == Mode::Deciding) Decide();
  if (mode_ == Mode::Gzip) gzip_->Finish();
  if (mode_ == Mode::Zstd) zstd_->Finish();
  if (mode_ == Mode::Utf16) utf16_->Finish();
  if (inner_ != nullptr) inner_->Finish();
}

// Picks the mode from head_ and sends the held bytes on. mode_ must be set before each Pass, as
// Feed would otherwise collect the bytes as a new head. The first matching entry of a table wins,
// so order matters where one entry's bytes begin another's.
void SourceDecoder::Stage::Decide() {
  const std::string head = std::move(head_);
  head_.clear();
  // Compression is looked for once: inside a compressed file a second layer is not unpacked.
  if (!insideCompression_) {
    for (const rules::Magic &magic : rules::kCompressed) {
      if (!StartsWith(head, magic.bytes)) continue;
      compression_ = magic.what;
      inner_ = std::make_unique<Stage>(source_, sink_, true);
      if (magic.what == "gzip") {
        gzip_ = std::make_unique<GzipStage>(source_, *inner_);
        mode_ = Mode::Gzip;
      } else {
        // Whatever in kCompressed is not gzip is taken for zstd, so a new format there needs a
        // branch here.
        zstd_ = std::make_unique<ZstdStage>(source_, *inner_);
        mode_ = Mode::Zstd;
      }
      // The head goes on with its magic, which the decompressor needs as part of the format's
      // header.
      return Pass(head);
    }
  }
  const std::string inside = insideCompression_ ? "a compressed file that holds " : "";
  for (const rules::Magic &magic : rules::kRefused) {
    if (StartsWith(head, magic.bytes)) throw InputError(source_ + ": " + inside + std::string(magic.what), "not-text");
  }
  mode_ = Mode::Plain;
  std::string_view rest = head;
  for (const rules::Magic &magic : rules::kEncodings) {
    if (!StartsWith(head, magic.bytes)) continue;
    // The mark that names the encoding is not text and is dropped; for utf-8 the mode stays Plain.
    rest.remove_prefix(magic.bytes.size());
    if (magic.what != "utf-8") {
      utf16_ = std::make_unique<Utf16Stage>(source_, sink_, magic.what == "utf-16be");
      mode_ = Mode::Utf16;
    }
    break;
  }
  Pass(rest);
}

// The stages keep references to source_ and sink_, so both must stay in place as long as first_
// lives.
SourceDecoder::SourceDecoder(std::string sourceName, TextSink sink)
    : source_(std::move(sourceName)), sink_(std::move(sink)), first_(std::make_unique<Stage>(source_, sink_, false)) {}

SourceDecoder::~SourceDecoder() = default;

void SourceDecoder::Feed(std::string_view bytes) { first_->Feed(bytes); }

void SourceDecoder::Finish() { first_->Finish(); }

// Empty until the head is decided, and for a source that is not compressed.
std::string_view SourceDecoder::compression() const { return first_->compression(); }

}  // namespace quorvane::tool
