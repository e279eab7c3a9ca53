/*
 * The break that the module's malloc (wasi-libc's dlmalloc) asks for more
 * memory through, in place of wasi-libc's own sbrk, which grows the memory by
 * exactly what is asked: 64 KiB at a time for small blocks. An engine's
 * memory.grow costs about as much as the memory is large (V8: 0.27 ms at
 * 128 MiB), and each tells the engine's garbage collector that much more
 * memory is held, so that a loop of small allocations slowed down as the
 * square of their number (100,000 streams of period 20 took 5.4 s, 25,000
 * took 0.05 s). Here the memory grows by a quarter of its size at least, so
 * the grows are few and the time of n allocations stays linear in n; at most
 * a quarter of the memory is grown ahead of need.
 *
 * As wasi-libc's sbrk: sbrk(0) gives the break; an increment, a whole number
 * of 64 KiB pages, moves it and gives where it was, or (void *)-1 with
 * ENOMEM where the memory cannot grow. Memory is never given back.
 */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#define PAGE_BYTES 65536u

static uintptr_t currentBreak; /* 0 until the first call: the end of the memory */

static uintptr_t MemoryEnd(void) { return __builtin_wasm_memory_size(0) * PAGE_BYTES; }

void *sbrk(intptr_t increment) {
  if (currentBreak == 0) currentBreak = MemoryEnd();
  if (increment == 0) return (void *)currentBreak;
  if (increment < 0 || (uintptr_t)increment % PAGE_BYTES != 0) abort(); /* as wasi-libc's: malloc never asks so */
  const uintptr_t end = MemoryEnd();
  if ((uintptr_t)increment > UINTPTR_MAX - currentBreak) {
    errno = ENOMEM;
    return (void *)-1;
  }
  const uintptr_t wanted = currentBreak + (uintptr_t)increment;
  if (wanted > end) {
    const uintptr_t needed = (wanted - end) / PAGE_BYTES;
    const uintptr_t ahead = end / PAGE_BYTES / 4;
    /* A quarter ahead where the memory can take it, else just what is needed. */
    if (needed >= ahead || __builtin_wasm_memory_grow(0, ahead) == SIZE_MAX) {
      if (__builtin_wasm_memory_grow(0, needed) == SIZE_MAX) {
        errno = ENOMEM;
        return (void *)-1;
      }
    }
  }
  const uintptr_t previous = currentBreak;
  currentBreak = wanted;
  return (void *)previous;
}
