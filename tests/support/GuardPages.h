// Memory between two pages that may not be touched: bytes placed so that
// they end where the page after begins make any read or write past their
// end fault at once, in any build, where a heap buffer would let a few
// stray bytes pass unnoticed.
#ifndef QUORVANE_TESTS_GUARD_PAGES_H
#define QUORVANE_TESTS_GUARD_PAGES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

class GuardPages {
 public:
  // Room for at least `bytes`, with a no-access page on either side.
  explicit GuardPages(size_t bytes) {
    page_ = PageSize();
    usable_ = (bytes + page_ - 1) / page_ * page_;
    if (usable_ == 0) usable_ = page_;
    const size_t total = usable_ + 2 * page_;
#if defined(_WIN32)
    base_ = static_cast<unsigned char *>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_, page_, PAGE_NOACCESS, &old) ||
        !VirtualProtect(base_ + page_ + usable_, page_, PAGE_NOACCESS, &old)) {
      std::abort();
    }
#else
    void *mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char *>(mapped);
    if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + page_ + usable_, page_, PROT_NONE) != 0) {
      std::abort();
    }
#endif
  }
  ~GuardPages() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, usable_ + 2 * page_);
#endif
  }
  GuardPages(const GuardPages &) = delete;
  GuardPages &operator=(const GuardPages &) = delete;

  size_t capacity() const { return usable_; }

  // Where `bytes` bytes (at most capacity()) begin so that they end at the
  // page after: aligned for a double when `bytes` is a multiple of 8.
  unsigned char *EndingAtGuard(size_t bytes) { return base_ + page_ + usable_ - bytes; }

  // The first usable byte, right after the page before.
  unsigned char *Start() { return base_ + page_; }

  // Copies `bytes` bytes from `source` to end at the page after, and returns where they begin.
  unsigned char *PlaceAtEnd(const void *source, size_t bytes) {
    unsigned char *at = EndingAtGuard(bytes);
    if (bytes != 0) std::memcpy(at, source, bytes);
    return at;
  }

 private:
  static size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  unsigned char *base_ = nullptr;
  size_t page_ = 0;
  size_t usable_ = 0;
};

#endif
