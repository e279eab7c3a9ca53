// The three exports side by side with their reference transcriptions, so that
// one test can run over all of them.
#ifndef QUORVANE_TESTS_EXPORT_TABLE_H
#define QUORVANE_TESTS_EXPORT_TABLE_H

#include <cstdint>
#include <ostream>

#include "quorvane.h"
#include "tests/reference/ReferenceIndicators.h"

using SeriesFunction = void (*)(const float *, int32_t, int32_t, float *);

struct ExportUnderTest {
  const char *name;
  SeriesFunction library;
  SeriesFunction reference;
};

inline void CyclePeriodsIgnoringResult(const float *input, int32_t period, int32_t count, float *output) {
  (void)CyclePeriods(input, period, count, output);
}

inline void ReferenceCyclePeriodsIgnoringResult(const float *input, int32_t period, int32_t count, float *output) {
  (void)reference::CyclePeriods(input, period, count, output);
}

inline const ExportUnderTest kExports[] = {
    {"PhasorIndicator", PhasorIndicator, reference::PhasorIndicator},
    {"CyclePeriods", CyclePeriodsIgnoringResult, ReferenceCyclePeriodsIgnoringResult},
    {"TrendState", TrendState, reference::TrendState},
};

inline std::ostream &operator<<(std::ostream &out, const ExportUnderTest &e) { return out << e.name; }

#endif
