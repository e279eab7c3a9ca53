// read_prices(): a price file read by the price reader's C interface
// (quorvane_prices.h), its columns copied into R vectors, or its refusal
// handed back for R code to raise as a condition.
//
// The table lives in an external pointer from the moment it is read until
// its columns are copied, so that an allocation R fails (it jumps out of
// this function) leaves the table to the finalizer rather than leaking it.
#include <cmath>
#include <cstdint>
#include <cstring>

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <R.h>
#include <Rinternals.h>

#include "quorvane_prices.h"

namespace {

void FreeTable(SEXP pointer) {
  QuorvanePricesFree(static_cast<QuorvanePriceTable *>(R_ExternalPtrAddr(pointer)));
  R_ClearExternalPtr(pointer);
}

// The element `name` of the options list that R code builds, or R_NilValue.
SEXP Element(SEXP list, const char *name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t i = 0; i < Rf_xlength(list); ++i) {
    if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
  }
  return R_NilValue;
}

// A string option in UTF-8, the reader's encoding, or NULL for NULL.
const char *Text(SEXP list, const char *name) {
  SEXP value = Element(list, name);
  return Rf_isNull(value) ? nullptr : Rf_translateCharUTF8(STRING_ELT(value, 0));
}

int32_t Flag(SEXP list, const char *name) {
  SEXP value = Element(list, name);
  return Rf_isNull(value) ? 0 : static_cast<int32_t>(Rf_asLogical(value) == TRUE);
}

SEXP String(const char *text) { return text == nullptr ? NA_STRING : Rf_mkCharCE(text, CE_UTF8); }

SEXP StringVector(const char *text) {
  SEXP vector = PROTECT(Rf_allocVector(STRSXP, 1));
  SET_STRING_ELT(vector, 0, String(text));
  UNPROTECT(1);
  return vector;
}

// A named list of `count` elements whose values the caller sets.
SEXP NamedList(const char *const *names, int count) {
  SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
  SEXP listNames = PROTECT(Rf_allocVector(STRSXP, count));
  for (int i = 0; i < count; ++i) SET_STRING_ELT(listNames, i, Rf_mkChar(names[i]));
  Rf_setAttrib(list, R_NamesSymbol, listNames);
  UNPROTECT(2);
  return list;
}

double WholeOrNa(int64_t value) { return value == 0 ? NA_REAL : static_cast<double>(value); }

// The reader's refusal, its parts as the C interface gives them.
SEXP Refusal(const QuorvanePriceError *error) {
  static const char *const kNames[] = {"message", "kind", "flag", "column_name", "line", "before_line", "column"};
  SEXP out = PROTECT(NamedList(kNames, 7));
  SET_VECTOR_ELT(out, 0, StringVector(error->message));
  SET_VECTOR_ELT(out, 1, StringVector(error->kind));
  SET_VECTOR_ELT(out, 2, StringVector(error->flag));
  SET_VECTOR_ELT(out, 3, StringVector(error->column_name));
  SET_VECTOR_ELT(out, 4, Rf_ScalarReal(WholeOrNa(error->line)));
  SET_VECTOR_ELT(out, 5, Rf_ScalarReal(WholeOrNa(error->before_line)));
  SET_VECTOR_ELT(out, 6, Rf_ScalarReal(WholeOrNa(error->column)));
  UNPROTECT(1);
  return out;
}

// Nanoseconds since 1970 UTC as POSIXct's seconds: the double nearest to
// nanoseconds / 1e9. Within 2^53 nanoseconds of 1970 (104 days) the count
// is exact as a double and one division rounds once. Further out, the whole
// seconds are exact and the fraction (F / 1e9, F below 1e9) is rounded
// once; the sum then rounds to the nearest double as well: a second of
// 2^23 or more has a grid of 2^-29 or coarser, whose midpoints lie at least
// 2^9 / (1e9 * 2^30) from any F / 1e9 they do not equal (1e9 = 2^9 * 5^9),
// farther than the fraction's own rounding (2^-54) can move it, and a
// fraction equal to a midpoint is a short binary one, rounded exactly.
double SecondsOfNanoseconds(int64_t nanoseconds) {
  const int64_t kBillion = 1000000000;
  if (nanoseconds > -(INT64_C(1) << 53) && nanoseconds < (INT64_C(1) << 53)) {
    return static_cast<double>(nanoseconds) / 1e9;
  }
  int64_t seconds = nanoseconds / kBillion;
  int64_t fraction = nanoseconds % kBillion;
  if (fraction < 0) {
    seconds -= 1;
    fraction += kBillion;
  }
  return static_cast<double>(seconds) + static_cast<double>(fraction) / 1e9;
}

}  // namespace

extern "C" SEXP quorvane_read_prices(SEXP source, SEXP name, SEXP options) {
  QuorvanePriceOptions given{};
  given.column = Text(options, "column");
  SEXP columnNumber = Element(options, "column_number");
  given.column_number = Rf_isNull(columnNumber) ? 0u : static_cast<uint32_t>(Rf_asInteger(columnNumber));
  given.no_header = Flag(options, "no_header");
  given.strict = Flag(options, "strict");
  given.newest_first = Flag(options, "newest_first");
  given.sort = Flag(options, "sort");
  given.decimal_comma = Flag(options, "decimal_comma");
  given.decimal_point = Flag(options, "decimal_point");
  const char *delimiter = Text(options, "delimiter");
  given.delimiter = delimiter == nullptr ? '\0' : delimiter[0];
  given.thousands = Text(options, "thousands");
  given.by = Text(options, "by");
  given.date_format = Text(options, "date_format");
  SEXP skipRows = Element(options, "skip_rows");
  given.skip_rows = Rf_isNull(skipRows) ? 0u : static_cast<uint64_t>(Rf_asReal(skipRows));

  SEXP owner = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(owner, FreeTable, TRUE);
  // A raw vector is the file's bytes, named in messages by `name`; else
  // `source` is the path.
  QuorvanePriceTable *table =
      TYPEOF(source) == RAWSXP
          ? QuorvanePricesReadBuffer(RAW(source), static_cast<size_t>(XLENGTH(source)),
                                     Rf_translateCharUTF8(STRING_ELT(name, 0)), &given)
          : QuorvanePricesReadFile(R_ExpandFileName(Rf_translateChar(STRING_ELT(source, 0))), &given);
  if (table == nullptr) Rf_error("quorvane: no memory for the price reader's table");
  R_SetExternalPtrAddr(owner, table);

  SEXP out;
  if (const QuorvanePriceError *error = QuorvanePricesError(table)) {
    static const char *const kNames[] = {"error"};
    out = PROTECT(NamedList(kNames, 1));
    SET_VECTOR_ELT(out, 0, Refusal(error));
  } else {
    static const char *const kNames[] = {"values", "times", "price_name", "date_name", "groups", "symbols"};
    out = PROTECT(NamedList(kNames, 6));
    const int64_t rows = QuorvanePricesRows(table);
    SEXP values = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(rows));
    SET_VECTOR_ELT(out, 0, values);
    // A missing price is the reader's NaN, and R's NA here.
    const double *prices = QuorvanePricesValues(table);
    for (int64_t i = 0; i < rows; ++i) REAL(values)[i] = std::isnan(prices[i]) ? NA_REAL : prices[i];
    if (const int64_t *times = QuorvanePricesTimes(table)) {
      SEXP seconds = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(rows));
      SET_VECTOR_ELT(out, 1, seconds);
      for (int64_t i = 0; i < rows; ++i) REAL(seconds)[i] = SecondsOfNanoseconds(times[i]);
    }
    SET_VECTOR_ELT(out, 2, StringVector(QuorvanePricesPriceName(table)));
    SET_VECTOR_ELT(out, 3, StringVector(QuorvanePricesDateName(table)));
    if (const uint32_t *groups = QuorvanePricesGroups(table)) {
      SEXP series = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(rows));
      SET_VECTOR_ELT(out, 4, series);
      for (int64_t i = 0; i < rows; ++i) INTEGER(series)[i] = static_cast<int>(groups[i]) + 1;
      const uint32_t count = QuorvanePricesGroupCount(table);
      SEXP symbols = Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count));
      SET_VECTOR_ELT(out, 5, symbols);
      for (uint32_t g = 0; g < count; ++g) SET_STRING_ELT(symbols, g, String(QuorvanePricesGroupName(table, g)));
    }
  }
  FreeTable(owner);
  UNPROTECT(2);
  return out;
}
