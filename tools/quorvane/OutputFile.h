// The file that --output names, written so that a failed or ended run leaves
// it as it was, and by the shell's rules for who may write what.
//
// Who may write it: as for the shell's `>`, an existing file must open for
// writing (a write-protected file is refused, except to root, who may write
// it as `>` does), and a new name needs a directory the process may write.
//
// How it is written: the output goes to a temporary file first, made in the
// directory of the file that the path finally names (symlinks followed).
// - Most often Commit renames the temporary file into place. It is given the
//   existing file's mode and owner first.
// - Where a rename would not keep the file as `>` keeps it, Commit rewrites
//   the file in place instead: the file has more than one name (a hard link);
//   its directory does not let the process make a file there (the temporary
//   file is then made in $TMPDIR, or /tmp); its owner or mode cannot be given
//   to a new file; or the directory refuses the rename (a sticky directory,
//   or EBUSY for a file bind-mounted onto its name). The rewrite reserves the
//   space of the new content first, so that a full disk fails before the
//   file is touched; writes the part past the old end first, so that a
//   failure there is undone by cutting the file back; and holds every signal
//   that can be held (all but SIGKILL, SIGSTOP and the faults of the
//   process's own instructions) from before the first write to the end of
//   the copy, acting on them once it is whole. Before it touches the file it
//   names the temporary file on standard error, for a SIGKILL, which cannot
//   be held. Where a write fails after the file was touched, the file is
//   left incomplete and the temporary file, which holds the whole output, is
//   kept and named in the error.
// - Anything else (a device, a FIFO, a terminal, /dev/stdout) is opened and
//   written straight through.
// Until Commit the file is left as it was; a run that fails, or is ended by
// a signal whose default action ends the process (any but the faults of its
// own instructions and SIGKILL), removes the temporary file, and the signal
// then ends the process as it would have. Signals that were ignored when the
// run began stay ignored.
#ifndef QUORVANE_TOOLS_OUTPUT_FILE_H
#define QUORVANE_TOOLS_OUTPUT_FILE_H

#include <sys/stat.h>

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
  const std::string &path() const { return path_; }
  void Commit();  // throws std::runtime_error

 private:
  enum class Way { Rename, RewriteInPlace, StraightThrough };
  void MakeTemporary(bool exists);
  void RewriteInPlace(int source);  // the temporary file, open
  void Discard();

  std::string path_;    // as given, for messages
  std::string target_;  // the name the path finally names
  std::string temporaryPath_;
  Way way_ = Way::Rename;
  std::FILE *stream_ = nullptr;
  int targetDescriptor_ = -1;  // an existing file, open for writing
  struct stat status_ {};      // of the existing file
};

}  // namespace quorvane::tool

#endif
