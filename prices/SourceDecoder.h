// A price file's bytes as they arrive, made UTF-8 text: a gzip or zstd file
// decompressed, UTF-16 with a byte-order mark converted, the UTF-8 mark
// dropped; a file that is an archive, a document or binary refused for what
// its first bytes show it to be, never read as columns.
#ifndef QUORVANE_TOOLS_SOURCE_DECODER_H
#define QUORVANE_TOOLS_SOURCE_DECODER_H

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::tool {

// Takes the text, in pieces of any size. (A function rather than a virtual
// interface: the stages call no virtual functions, whose checks under the
// sanitizers would make system calls of their own in the middle of a run.)
using TextSink = std::function<void(std::string_view)>;

class SourceDecoder {
 public:
  SourceDecoder(std::string sourceName, TextSink sink);
  ~SourceDecoder();
  SourceDecoder(const SourceDecoder &) = delete;
  SourceDecoder &operator=(const SourceDecoder &) = delete;

  // Throw InputError, naming the source and what it is.
  void Feed(std::string_view bytes);
  void Finish();

  // The compression the source came in ("gzip", "zstd"), or empty.
  std::string_view compression() const;

  class Stage;

 private:
  std::string source_;
  TextSink sink_;
  std::unique_ptr<Stage> first_;
};

}  // namespace quorvane::tool

#endif
