// Files of a test's own in the temporary folder, which runs of the suite side
// by side (two builds, two checkouts) share: each made new by mkstemp, with
// `name` and six random characters for its name.
#ifndef QUORVANE_TESTS_SUPPORT_SCRATCH_FILE_H
#define QUORVANE_TESTS_SUPPORT_SCRATCH_FILE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// A new empty file's path; the caller removes it.
inline std::string NewScratchPath(const std::string &name) {
  std::string path = testing::TempDir() + name + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

// A new empty file, removed when this goes.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string &name) : path_(NewScratchPath(name)) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

#endif
