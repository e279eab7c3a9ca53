/* What the Windows host programs share: resolving an export by name and by
 * ordinal, and the x87 control word that hosts set. Include after
 * CChecks.h. */
#ifndef QUORVANE_TESTS_HOSTS_WINDOWS_HOST_SUPPORT_H
#define QUORVANE_TESTS_HOSTS_WINDOWS_HOST_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <windows.h>

/* Resolves one export by name and, unless ordinal is 0, by ordinal too; both
 * must give the same address. */
static FARPROC Resolve(HMODULE dll, const char *name, WORD ordinal) {
  FARPROC byName = GetProcAddress(dll, name);
  FARPROC byOrdinal = ordinal == 0 ? byName : GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
  if (byName == NULL || byName != byOrdinal) {
    fprintf(stderr, "FAILED: %s resolves differently by name and by ordinal %u\n", name, ordinal);
    ++failures;
    return NULL;
  }
  return byName;
}

static uint16_t ReadX87ControlWord(void) {
  uint16_t controlWord;
  __asm__ __volatile__("fnstcw %0" : "=m"(controlWord));
  return controlWord;
}

static void WriteX87ControlWord(uint16_t controlWord) { __asm__ __volatile__("fldcw %0" : : "m"(controlWord)); }

#endif
