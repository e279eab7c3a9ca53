// An output file that appears only when the run succeeds: written as a
// temporary file beside it, and renamed into place by Commit. Until then an
// existing file of that name is left as it was; a run that fails removes the
// temporary file.
#ifndef QUORVANE_TOOLS_OUTPUT_FILE_H
#define QUORVANE_TOOLS_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace quorvane::tool {

class OutputFile {
 public:
  explicit OutputFile(std::string path);  // throws std::runtime_error
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  std::FILE *stream() { return stream_; }
  void Commit();  // throws std::runtime_error

 private:
  std::string path_;
  std::string temporaryPath_;
  std::FILE *stream_ = nullptr;
};

}  // namespace quorvane::tool

#endif
