/* A plain C host of the price reader, through its public header: a buffer
 * read to its columns, a refusal taken apart, and a file that is not there. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "../support/CChecks.h"
#include "quorvane_prices.h"

static int Same(const char *a, const char *b) { return a != NULL && b != NULL && strcmp(a, b) == 0; }

int main(void) {
  /* Offsets ordered by UTC (09:00Z, then 09:30Z), currency signs, a missing price. */
  static const char kRising[] =
      "Date,Close\n2024-03-01T10:00:00+01:00,$1.5\n2024-03-01T09:30:00Z,$2.25\n2024-03-01T09:31:00Z,.\n";
  QuorvanePriceTable *table = QuorvanePricesReadBuffer(kRising, sizeof kRising - 1, "rising.csv", NULL);
  Check(table != NULL && QuorvanePricesError(table) == NULL, "a file read");
  if (table == NULL || QuorvanePricesError(table) != NULL) return 1;
  const double *values = QuorvanePricesValues(table);
  const int64_t *times = QuorvanePricesTimes(table);
  Check(QuorvanePricesRows(table) == 3, "three rows");
  Check(values[0] == 1.5 && values[1] == 2.25 && isnan(values[2]), "the prices as doubles, the last missing");
  Check(times != NULL && times[0] == INT64_C(1709283600) * 1000000000 && times[1] - times[0] == INT64_C(1800000000000),
        "the times in nanoseconds since 1970 UTC");
  Check(Same(QuorvanePricesPriceName(table), "Close") && Same(QuorvanePricesDateName(table), "Date"), "the names");
  Check(QuorvanePricesLabelCount(table) == 1 && Same(QuorvanePricesLabelName(table, 0), "Date") &&
            Same(QuorvanePricesLabel(table, 1, 0), "2024-03-01T09:30:00Z") && QuorvanePricesLabel(table, 3, 0) == NULL,
        "the labels as the file writes them");
  Check(QuorvanePricesGroups(table) == NULL && QuorvanePricesGroupCount(table) == 0, "no series without by");
  QuorvanePricesFree(table);

  /* Out of order: the message and its parts. */
  static const char kSwapped[] = "Symbol,Date,Close\nA,2024-03-01,1\nA,2024-02-29,2\nA,2024-03-04,3\n";
  QuorvanePriceOptions options;
  memset(&options, 0, sizeof options);
  options.by = "symbol";
  table = QuorvanePricesReadBuffer(kSwapped, sizeof kSwapped - 1, "swapped.csv", &options);
  const QuorvanePriceError *error = table != NULL ? QuorvanePricesError(table) : NULL;
  Check(error != NULL, "a file refused");
  if (error != NULL) {
    static const char kStart[] = "swapped.csv:4: column 2 (\"Date\"): 2024-03-04 is out of order";
    Check(strncmp(error->message, kStart, sizeof kStart - 1) == 0, error->message);
    Check(Same(error->kind, "out-of-order") && Same(error->flag, "--sort") && Same(error->column_name, "Date"),
          "its kind, flag and column name");
    Check(error->line == 4 && error->column == 2 && error->before_line == 3, "its lines and column");
  }
  QuorvanePricesFree(table);

  /* With --sort and --by: each series in time order, and each row's series. */
  options.sort = 1;
  table = QuorvanePricesReadBuffer(kSwapped, sizeof kSwapped - 1, "swapped.csv", &options);
  Check(table != NULL && QuorvanePricesError(table) == NULL, "sorted");
  if (table != NULL && QuorvanePricesError(table) == NULL) {
    values = QuorvanePricesValues(table);
    Check(values[0] == 2 && values[1] == 1 && values[2] == 3, "in time order");
    Check(QuorvanePricesGroupCount(table) == 1 && Same(QuorvanePricesGroupName(table, 0), "A") &&
              QuorvanePricesGroups(table)[2] == 0,
          "the series");
  }
  QuorvanePricesFree(table);

  /* A stated limit stops the reading at the row past it. */
  memset(&options, 0, sizeof options);
  options.max_rows = 2;
  table = QuorvanePricesReadBuffer(kRising, sizeof kRising - 1, "rising.csv", &options);
  error = table != NULL ? QuorvanePricesError(table) : NULL;
  Check(error != NULL && Same(error->kind, "limit") && error->line == 4, "the row past max_rows refused");
  QuorvanePricesFree(table);

  table = QuorvanePricesReadFile("no-such-file.csv", NULL);
  error = table != NULL ? QuorvanePricesError(table) : NULL;
  Check(error != NULL && Same(error->kind, "read") && error->line == 0 && error->flag == NULL,
        "a file that cannot be read");
  QuorvanePricesFree(table);
  QuorvanePricesFree(NULL); /* as free(NULL) */
  return failures == 0 ? 0 : 1;
}
