#include "OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "SystemErrors.h"

namespace quorvane::tool {

namespace {

// The temporary file that a signal must remove: its name, made before the
// file is created, and read by the handler (which calls only unlink and raise).
const char *volatile pendingTemporary = nullptr;

// Whether `signal`, at its default action, ends the process and may come
// from outside it (a terminal, kill, a timer, a resource limit, the
// real-time signals): each would leave the temporary file behind, or a
// rewrite half done. The faults that the process's own instructions raise
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left to act as usual,
// and SIGKILL and SIGSTOP cannot be caught.
bool IsEndingSignal(int signal) {
  switch (signal) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGABRT:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGUSR1:
    case SIGUSR2:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
#ifdef SIGIO
    case SIGIO:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
      return true;
    default: return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

// The faults of the process's own instructions: a held one would not stop
// the instruction that raised it.
constexpr int kSynchronousFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

extern "C" void RemoveTemporaryAndEnd(int signal) {
  const char *name = pendingTemporary;
  if (name != nullptr) unlink(name);
  // SA_RESETHAND has put back the default action: the signal ends the process
  // as it would have without this handler.
  raise(signal);
}

// Every signal that can be held, but the synchronous faults (the C library
// leaves out the few it keeps for its own threads).
sigset_t HoldableSignals() {
  sigset_t set;
  sigfillset(&set);
  for (int signal : kSynchronousFaults) sigdelset(&set, signal);
  return set;
}

// The signal mask from before a rewrite that failed after it touched the
// file: the ending signals stay held until the process exits, so that its
// error, which names the temporary file kept, is written before a signal
// that came meanwhile ends it.
sigset_t maskBeforeHold;
bool heldUntilExit = false;

void ActOnHeldSignals() {
  if (heldUntilExit) sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void InstallSignalHandlersOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!IsEndingSignal(signal)) continue;
    struct sigaction current {};
    // Left as they are: an ignored signal, and one the C library keeps for itself.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigaction(signal, &action, nullptr);
  }
  std::atexit(ActOnHeldSignals);
}

// Holds every signal that can be held for a scope: they wait, and come when
// it ends.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = HoldableSignals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() {
    if (!untilExit_) sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

  // Keeps them held until the process exits.
  void UntilExit() {
    untilExit_ = true;
    maskBeforeHold = saved_;
    heldUntilExit = true;
  }

 private:
  sigset_t saved_;
  bool untilExit_ = false;
};

std::string DirectoryOf(const std::string &name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// stands for, or -1.
int DescriptorNamedBy(std::string_view name) {
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    name.remove_prefix(prefix.size());
    int descriptor = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
    if (error == std::errc() && end == name.data() + name.size() && !name.empty()) return descriptor;
  }
  return -1;
}

struct Destination {
  std::string name;  // the final name, symlinks followed
  bool exists = false;
  struct stat status {};
  int descriptor = -1;  // an open descriptor that the path names
};

// Follows the path's symlinks one at a time, as the kernel would, to the name
// that is finally written: a dangling symlink leads to the name it points to.
Destination Resolve(const std::string &path) {
  Destination destination;
  destination.name = path;
  for (int links = 0; links < 40; ++links) {
    destination.descriptor = DescriptorNamedBy(destination.name);
    if (destination.descriptor >= 0) return destination;
    struct stat status {};
    if (lstat(destination.name.c_str(), &status) != 0) {
      if (errno == ENOENT) return destination;
      throw CannotWrite(path, errno);
    }
    if (!S_ISLNK(status.st_mode)) {
      destination.exists = true;
      destination.status = status;
      return destination;
    }
    std::vector<char> link(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 2);
    const ssize_t length = readlink(destination.name.c_str(), link.data(), link.size());
    if (length < 0) throw CannotWrite(path, errno);
    if (static_cast<size_t>(length) >= link.size()) throw CannotWrite(path, ENAMETOOLONG);
    const std::string target(link.data(), static_cast<size_t>(length));
    destination.name = !target.empty() && target[0] == '/' ? target : DirectoryOf(destination.name) + "/" + target;
  }
  throw CannotWrite(path, ELOOP);
}

// The directory for a temporary file where the output's own refuses one:
// $TMPDIR when it names a directory by an absolute path, else /tmp.
std::string TemporaryDirectory() {
  const char *directory = std::getenv("TMPDIR");
  if (directory != nullptr && directory[0] == '/') return directory;
  return "/tmp";
}

// Copies `length` bytes at `offset` of `from` to the same offset of `to`.
bool CopyRange(int from, int to, off_t offset, off_t length, std::vector<char> &buffer) {
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<off_t>(length, static_cast<off_t>(buffer.size())));
    const ssize_t got = pread(from, buffer.data(), want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // the temporary file is shorter than it was
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), offset + done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = ENOSPC;
        return false;
      }
      done += written;
    }
    offset += got;
    length -= got;
  }
  return true;
}

// Gives the file open at `to` every extended attribute of the file `from`
// names: its access control lists (system.posix_acl_*), its file
// capabilities, its labels, the user's own attributes. False where one cannot
// be read or given (an attribute that only a privileged process may set, a
// file system that takes none); true for a file that has none.
bool CopyExtendedAttributes(const std::string &from, int to) {
  ssize_t length = listxattr(from.c_str(), nullptr, 0);
  if (length < 0) return errno == ENOTSUP;
  if (length == 0) return true;
  std::vector<char> names(static_cast<size_t>(length));
  length = listxattr(from.c_str(), names.data(), names.size());
  if (length < 0) return false;  // changed between the two calls
  std::vector<char> value;
  for (const char *name = names.data(); name < names.data() + length; name += std::strlen(name) + 1) {
    const ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    const ssize_t read = getxattr(from.c_str(), name, value.data(), value.size());
    if (read < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(read), 0) != 0) return false;
  }
  return true;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  const Destination destination = Resolve(path_);
  target_ = destination.name;
  const bool regular = !destination.exists || S_ISREG(destination.status.st_mode);
  if (destination.descriptor >= 0 || !regular) {
    way_ = Way::StraightThrough;
    const int descriptor = destination.descriptor >= 0 ? fcntl(destination.descriptor, F_DUPFD_CLOEXEC, 3)
                                                       : open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) throw CannotWrite(path_, errno);
    stream_ = fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
      const int error = errno;
      close(descriptor);
      throw CannotWrite(path_, error);
    }
    return;
  }
  if (destination.exists) {
    // The shell's `>` opens the file for writing: where that is refused, so
    // is the output (a write-protected file, to anyone but root). The file
    // stays open for a rewrite in place, which so writes the file checked.
    // O_NONBLOCK: a FIFO put in its place meanwhile does not wait for a reader.
    targetDescriptor_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (targetDescriptor_ < 0) throw CannotWrite(path_, errno);
    const bool statusRead = fstat(targetDescriptor_, &status_) == 0;
    const int error = errno;
    if (!statusRead || !S_ISREG(status_.st_mode) || !SameFile(status_, destination.status)) {
      close(targetDescriptor_);
      targetDescriptor_ = -1;
      if (!statusRead) throw CannotWrite(path_, error);
      throw std::runtime_error("cannot write " + path_ + ": it was replaced while it was being opened");
    }
    if (status_.st_nlink > 1) way_ = Way::RewriteInPlace;  // every name must see the new data
  }
  try {
    MakeTemporary(destination.exists);
  } catch (...) {
    if (targetDescriptor_ >= 0) close(targetDescriptor_);
    throw;
  }
}

void OutputFile::MakeTemporary(bool exists) {
  InstallSignalHandlersOnce();
  // A short name of its own, so that a name that is valid on its own is not
  // made too long by a suffix.
  std::string pattern = DirectoryOf(target_) + "/.quorvane-XXXXXX";
  int descriptor = -1;
  {
    const SignalsHeld held;
    descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0 && exists && (errno == EACCES || errno == EPERM)) {
      // The directory may not be written, but the file may: `>` writes it
      // in place, and so does Commit, from a temporary file made elsewhere.
      way_ = Way::RewriteInPlace;
      pattern = TemporaryDirectory() + "/.quorvane-XXXXXX";
      descriptor = mkostemp(pattern.data(), O_CLOEXEC);
      if (descriptor < 0) {
        const int error = errno;
        throw std::runtime_error("cannot write " + path_ +
                                 ": its directory is not writable, and a temporary file "
                                 "cannot be made in " +
                                 TemporaryDirectory() + " either: " + std::strerror(error));
      }
    }
    if (descriptor < 0) throw CannotWrite(path_, errno);
    temporaryPath_ = pattern;
    pendingTemporary = temporaryPath_.c_str();
  }
  if (exists && way_ == Way::Rename) {
    // A file that replaces the old one must have its owner, mode and
    // extended attributes (its access control lists among them), as the old
    // one keeps them under `>`. Where the process may not give them all (the
    // owner is another user, a group the process is not in, an attribute
    // only a privileged process may set), the file is rewritten in place
    // instead, which keeps them.
    struct stat made {};
    const bool kept = fchown(descriptor, status_.st_uid, status_.st_gid) == 0 &&
                      fchmod(descriptor, status_.st_mode & 07777) == 0 && CopyExtendedAttributes(target_, descriptor) &&
                      fstat(descriptor, &made) == 0 && made.st_uid == status_.st_uid && made.st_gid == status_.st_gid &&
                      (made.st_mode & 07777) == (status_.st_mode & 07777);
    if (!kept) {
      way_ = Way::RewriteInPlace;
      fchmod(descriptor, 0600);
    }
  } else if (!exists) {
    // mkostemp makes the file private; a new output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
  }
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    close(descriptor);
    Discard();
    throw CannotWrite(path_, error);
  }
}

void OutputFile::Discard() {
  if (temporaryPath_.empty()) return;
  const SignalsHeld held;
  if (unlink(temporaryPath_.c_str()) != 0 && errno != ENOENT) {
    // Said on its own line, beside whatever else the run reports, so that
    // the file left behind is named.
    std::fprintf(stderr, "quorvane: the temporary file %s cannot be removed: %s\n", temporaryPath_.c_str(),
                 std::strerror(errno));
  }
  pendingTemporary = nullptr;
  temporaryPath_.clear();
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (targetDescriptor_ >= 0) close(targetDescriptor_);
  Discard();
}

void OutputFile::Commit() {
  std::FILE *stream = stream_;
  stream_ = nullptr;
  if (way_ == Way::StraightThrough) {
    const bool flushed = std::fflush(stream) == 0;
    const int error = errno;
    if (std::fclose(stream) != 0 || !flushed) throw CannotWrite(path_, flushed ? errno : error);
    return;
  }
  // The temporary file whole, and on the disk, before the file is replaced.
  // A rewrite in place reads it back through its own descriptor, not its
  // name, which another process could have put something else under.
  bool written = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
  int error = errno;
  const int source = written ? fcntl(fileno(stream), F_DUPFD_CLOEXEC, 3) : -1;
  if (written && source < 0) {
    written = false;
    error = errno;
  }
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    if (source >= 0) close(source);
    Discard();
    throw CannotWrite(path_, error);
  }
  struct Closer {
    int descriptor;
    ~Closer() { close(descriptor); }
  } closer{source};
  if (way_ == Way::Rename) {
    const SignalsHeld held;
    if (std::rename(temporaryPath_.c_str(), target_.c_str()) == 0) {
      pendingTemporary = nullptr;
      temporaryPath_.clear();
      return;
    }
    error = errno;
    // A sticky directory lets a file that is not the process's own be
    // written, but not replaced, and a file bind-mounted onto its name (as
    // containers mount them) cannot be replaced either (EBUSY): it is
    // rewritten in place, as `>` would.
    if (targetDescriptor_ < 0 || (error != EPERM && error != EACCES && error != EBUSY)) {
      Discard();
      throw CannotWrite(path_, error);
    }
    way_ = Way::RewriteInPlace;
  }
  RewriteInPlace(source);
}

void OutputFile::RewriteInPlace(int source) {
  struct stat sourceStatus {
  }, targetStatus{};
  std::vector<char> buffer;
  int error = 0;
  if (fstat(source, &sourceStatus) != 0 || fstat(targetDescriptor_, &targetStatus) != 0) {
    error = errno;
  } else {
    try {
      buffer.resize(size_t{1} << 16);
    } catch (const std::bad_alloc &) {
      error = ENOMEM;
    }
  }
  if (error != 0) {
    Discard();
    throw CannotWrite(path_, error);
  }
  const off_t newSize = sourceStatus.st_size, oldSize = targetStatus.st_size;
  const int target = targetDescriptor_;

  SignalsHeld held;
  // From here a signal leaves the temporary file where it is: it may soon be
  // the only whole copy. A SIGKILL, which cannot be held, may end the run
  // with the file half written; this line, written before the file is
  // touched, says where the whole output is then.
  pendingTemporary = nullptr;
  std::fprintf(stderr,
               "quorvane: %s is rewritten in place; were this run killed before it ends, the whole "
               "output is in %s\n",
               path_.c_str(), temporaryPath_.c_str());
  bool touched = false, done = false;
  // Space for the new content, kept beyond the file's end, so that a full
  // disk fails here, before the file is touched. A file system without
  // fallocate relies on the order of the writes below instead.
  if (newSize > 0 && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    error = errno;
    // A fallocate that fails may still have kept part of the space past
    // the end; cutting the file to its own size gives it back (at worst,
    // where that fails too, the space stays kept, and the bytes are the old).
    const bool returned = newSize <= oldSize || ftruncate(target, oldSize) == 0;
    static_cast<void>(returned);
  } else {
    done = true;
    // The part past the old end first: where it fails, cutting the file back
    // to its old size leaves the old bytes as they were.
    if (newSize > oldSize) {
      touched = true;
      done = CopyRange(source, target, oldSize, newSize - oldSize, buffer);
      if (!done) {
        error = errno;
        touched = ftruncate(target, oldSize) != 0;
      }
    }
    if (done) {
      touched = true;
      done = CopyRange(source, target, 0, std::min(oldSize, newSize), buffer) &&
             (newSize >= oldSize || ftruncate(target, newSize) == 0) && fsync(target) == 0;
      if (!done) error = errno;
    }
  }
  if (done) {
    Discard();
    return;  // a signal that came during the copy comes now
  }
  if (!touched) {
    Discard();
    throw CannotWrite(path_, error);
  }
  // The file is incomplete; the temporary file holds the whole output and is
  // kept, and the error names it.
  pendingTemporary = nullptr;
  const std::string kept = std::move(temporaryPath_);
  temporaryPath_.clear();
  held.UntilExit();
  throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(error) + ": it is left incomplete; the " +
                           "whole output is in " + kept);
}

}  // namespace quorvane::tool
