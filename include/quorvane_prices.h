/*
 * Quorvane prices: the reader of price files that the quorvane command uses,
 * for any host (Python's read_prices and the chart load it with ctypes; the
 * R package compiles it in).
 *
 *   QuorvanePriceOptions options = {0};          // every field 0 or NULL: the defaults
 *   options.newest_first = 1;
 *   QuorvanePriceTable *table = QuorvanePricesReadFile("prices.csv", &options);
 *   const QuorvanePriceError *error = QuorvanePricesError(table);
 *   if (error != NULL) {
 *     ... error->message names the file, the line, the column and the flag that settles it ...
 *   } else {
 *     int64_t rows = QuorvanePricesRows(table);
 *     const double *prices = QuorvanePricesValues(table);   // NaN where a price is missing
 *     const int64_t *times = QuorvanePricesTimes(table);    // nanoseconds since 1970 UTC, or NULL
 *   }
 *   QuorvanePricesFree(table);
 *
 * A file is read by the rules of tools/price-file-rules.json, compiled in: a
 * gzip or zstd file decompressed, UTF-16 with a byte-order mark decoded, the
 * delimiter found from the header, prices that could be read two ways, dates
 * out of order and dates that read in no form refused, as the command
 * refuses them, with the same messages. Its rows stay in the file's order
 * (in time order with `sort`).
 *
 * Each price is the double nearest to its text; the float nearest to that
 * double is what the command computes on. The table owns its arrays, valid
 * until QuorvanePricesFree. Distinct tables may be read on different threads
 * at once.
 *
 * The calling convention is part of the ABI: cdecl on 32-bit x86, the
 * platform's default C convention elsewhere. The library is QuorvanePrices
 * (libQuorvanePrices.so).
 */
#ifndef QUORVANE_PRICES_H
#define QUORVANE_PRICES_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define QUORVANE_PRICES_CALL __cdecl
#elif defined(__i386__)
#  define QUORVANE_PRICES_CALL __attribute__((cdecl))
#else
#  define QUORVANE_PRICES_CALL
#endif

#if defined(QUORVANE_PRICES_BUILDING)
#  if defined(_WIN32)
#    define QUORVANE_PRICES_API /* prices/QuorvanePrices.def lists the DLL's exports */
#  else
#    define QUORVANE_PRICES_API __attribute__((visibility("default")))
#  endif
#elif defined(_WIN32) && !defined(QUORVANE_PRICES_STATIC)
#  define QUORVANE_PRICES_API __declspec(dllimport)
#else
#  define QUORVANE_PRICES_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* How to read a file: the command's reading flags. Zero or NULL in a field is its default. */
typedef struct QuorvanePriceOptions {
  const char *column;      /* --column NAME: the price column; NULL: close, else the one numeric column */
  uint32_t column_number;  /* the price's column, from 1 (--no-header --column N); 0: by its name, or
                              without a header the only column */
  int32_t no_header;       /* --no-header */
  int32_t strict;          /* --strict: a missing or infinite price is an error */
  int32_t newest_first;    /* --newest-first */
  int32_t sort;            /* --sort */
  int32_t decimal_comma;   /* --decimal-comma */
  int32_t decimal_point;   /* a point is the decimal mark, a comma in a price no number (no flag: a
                              comma-separated file reads so) */
  char delimiter;          /* --delimiter C; 0: found from the header */
  const char *thousands;   /* --thousands by its name: , . ' space nnbsp; NULL: none */
  const char *by;          /* --by COLUMN; NULL: one series */
  const char *date_format; /* --date-format FMT; NULL: found from the values */
  uint64_t skip_rows;      /* --skip-rows N */
  uint64_t max_rows;       /* the most rows; 0: 2147483647 */
  uint64_t max_bytes;      /* the most bytes the rows take; 0: 4 GiB (1 GiB in a 32-bit build) */
} QuorvanePriceOptions;

/* A file refused. The strings live as long as the table. */
typedef struct QuorvanePriceError {
  const char *message;     /* "FILE:LINE: column C (\"Name\"): ...", as the command prints it */
  const char *kind;        /* a stable name of the fault: not-a-date, ambiguous-number, ... */
  const char *flag;        /* the flag the message names to settle it ("--sort"), or NULL */
  const char *column_name; /* the column's header, or NULL */
  int64_t line;            /* 1-based; 0 for a fault of the whole file */
  int64_t before_line;     /* an earlier line the message names, or 0 */
  int32_t column;          /* 1-based, or 0 */
} QuorvanePriceError;

typedef struct QuorvanePriceTable QuorvanePriceTable;

/*
 * Reads a file, or `size` bytes named `name` in messages (NULL options: the
 * defaults). Returns a table that holds the prices or the error; NULL only
 * when there is not memory for a table at all.
 */
QUORVANE_PRICES_API QuorvanePriceTable *QUORVANE_PRICES_CALL
QuorvanePricesReadFile(const char *path, const QuorvanePriceOptions *options);
QUORVANE_PRICES_API QuorvanePriceTable *QUORVANE_PRICES_CALL
QuorvanePricesReadBuffer(const void *bytes, size_t size, const char *name, const QuorvanePriceOptions *options);
QUORVANE_PRICES_API void QUORVANE_PRICES_CALL QuorvanePricesFree(QuorvanePriceTable *table);

/* The error, or NULL for a table read. */
QUORVANE_PRICES_API const QuorvanePriceError *QUORVANE_PRICES_CALL QuorvanePricesError(const QuorvanePriceTable *table);

/* The rows; each price as the nearest double to its text (NaN: missing). */
QUORVANE_PRICES_API int64_t QUORVANE_PRICES_CALL QuorvanePricesRows(const QuorvanePriceTable *table);
QUORVANE_PRICES_API const double *QUORVANE_PRICES_CALL QuorvanePricesValues(const QuorvanePriceTable *table);
/* Each row's date-time, nanoseconds since 1970-01-01 UTC; NULL without a date column. */
QUORVANE_PRICES_API const int64_t *QUORVANE_PRICES_CALL QuorvanePricesTimes(const QuorvanePriceTable *table);
/* The price column's header ("price" without one), and the date column's (NULL: none). */
QUORVANE_PRICES_API const char *QUORVANE_PRICES_CALL QuorvanePricesPriceName(const QuorvanePriceTable *table);
QUORVANE_PRICES_API const char *QUORVANE_PRICES_CALL QuorvanePricesDateName(const QuorvanePriceTable *table);
/* With `by`: each row's series (0, 1, ... by first appearance) and each series' symbol; NULL and 0 without. */
QUORVANE_PRICES_API const uint32_t *QUORVANE_PRICES_CALL QuorvanePricesGroups(const QuorvanePriceTable *table);
QUORVANE_PRICES_API uint32_t QUORVANE_PRICES_CALL QuorvanePricesGroupCount(const QuorvanePriceTable *table);
QUORVANE_PRICES_API const char *QUORVANE_PRICES_CALL QuorvanePricesGroupName(const QuorvanePriceTable *table,
                                                                             uint32_t group);
/* The columns that identify a row (the date, the symbol) as the command writes them back: their
 * headers, and column k's text in row `row`. */
QUORVANE_PRICES_API int32_t QUORVANE_PRICES_CALL QuorvanePricesLabelCount(const QuorvanePriceTable *table);
QUORVANE_PRICES_API const char *QUORVANE_PRICES_CALL QuorvanePricesLabelName(const QuorvanePriceTable *table,
                                                                             int32_t k);
QUORVANE_PRICES_API const char *QUORVANE_PRICES_CALL QuorvanePricesLabel(const QuorvanePriceTable *table, int64_t row,
                                                                         int32_t k);

#ifdef __cplusplus
}
#endif

#endif
