// The dates of a price file's rows, series by series: each row's date-time
// read (with a time column beside the date, the two joined), and the order
// of each series checked as the rows come: rising, or falling all the way
// with --newest-first, a date-time once; with --sort, any order. Slashed
// dates that read two ways keep both readings until a date settles them.
#ifndef QUORVANE_PRICES_SERIES_DATES_H
#define QUORVANE_PRICES_SERIES_DATES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prices/CsvFields.h"
#include "prices/HeaderColumns.h"
#include "prices/PriceDates.h"
#include "prices/PriceNumber.h"
#include "prices/ReadOptions.h"

namespace quorvane::tool {

struct SeriesDates {
  SeriesDates(const std::string &sourceName, const ReadOptions &readOptions, DateColumn &dateColumn,
              const HeaderColumns &headerColumns, const std::vector<const std::string *> &seriesNames,
              std::vector<int64_t> &rowTimes, bool keepRowTimes)
      : source(sourceName),
        options(readOptions),
        dates(dateColumn),
        columns(headerColumns),
        groupNames(seriesNames),
        times(rowTimes),
        keepTimes(keepRowTimes) {}

  // The date of row number rowIndex (from 0), of the series `group`.
  void Read(const CsvRow &row, uint32_t group, size_t rowIndex) {
    // The most rows of all: a date after the last one of a rising series,
    // with no time column, read by one form.
    if (roles.timeColumn == kNoColumn && !twoWays && group < order.size() && roles.dateColumn < row.size()) {
      SeriesOrder &series = order[group];
      const std::string_view text = WithoutBlanks(row.Field(roles.dateColumn));
      int64_t time = 0, other = 0;
      if (series.direction > 0 && !options.refuseFallingDates && !options.sort &&
          dates.Read(text, time, other) == DateColumn::Reading::Date && time > series.last) {
        series.last = time;
        series.lastLine = row.LineOf(roles.dateColumn);
        if (keepTimes) times.push_back(time);
        return;
      }
    }
    ReadAny(row, group, rowIndex);
  }
  // At the end: dates still read two ways are refused.
  void FailIfTwoWays() const {
    if (twoWays) FailTwoWays(twoWaysLine, twoWaysText);
  }
  // Whole-file order: each series rising, or falling with --newest-first.
  void CheckDirections() const;
  DateOrder Order() const;
  // A date-time as messages show it.
  std::string Shown(int64_t time) const;
  std::string InSeries(uint32_t group) const;

  bool timesHaveClock = false;  // a time column joined the dates
  std::vector<int64_t> lines;   // with --sort, each row's date line, to name rows that --sort finds repeated

 private:
  // The order of one series' dates so far.
  struct SeriesOrder {
    bool any = false;
    int64_t last = 0, lastLine = 0;
    std::string lastText;       // kept with --follow only, for its message
    int direction = 0;          // 1 rising, -1 falling, 0 not yet known
    int64_t directionLine = 0;  // the row that showed it
    int64_t disorderLine = 0, disorderBefore = 0, disorderTime = 0, disorderPrevious = 0;
  };

  void ReadAny(const CsvRow &row, uint32_t group, size_t rowIndex);
  void Settle();
  void CheckOrder(SeriesOrder &series, int64_t time, int64_t line, uint32_t group, std::string_view text);
  [[noreturn]] void FailTwoWays(int64_t line, std::string_view text) const;
  [[noreturn]] void FailOnDisorder(const SeriesOrder &series, uint32_t group) const;
  [[noreturn]] void Fail(const char *kind, int64_t atLine, const std::string &message) const;

  const std::string &source;
  const ReadOptions &options;
  DateColumn &dates;
  const HeaderColumns &columns;
  const ColumnRoles &roles = columns.roles();
  const std::vector<const std::string *> &groupNames;  // each series' symbol, held by the reader's map
  std::vector<int64_t> &times;
  bool keepTimes;
  std::vector<SeriesOrder> order;
  // While slashed dates read two ways: the order and the times by the other
  // reading, from the first row that reads two ways.
  bool twoWays = false;
  int64_t twoWaysLine = 0;
  std::string twoWaysText;
  size_t twoWaysFromRow = 0;
  std::vector<SeriesOrder> otherOrder;
  std::vector<int64_t> otherTimes;
};

}  // namespace quorvane::tool

#endif
