// quorvane --follow: the indicators of prices that arrive one line at a time
// (a pipe from a live feed), each row written and flushed as soon as its line
// has been read.
//
// The rows are read by the same PriceTableReader as a whole file, and each
// series' values come from a stream of the stream library (one per --by
// symbol, made at its first row), so that the output has the bytes of a run
// over the same complete input. Memory stays bounded however long the feed
// runs: a stream's state and a few numbers a series, and the row at hand.
// The limit (--max-series) counts bytes, not only series: a symbol or label
// longer than an entry keeps inside itself counts with its bytes (a --by
// symbol is held once, however long the run), and a --by symbol longer than
// kLongestFollowedSymbol is refused.
//
// What a whole-file run decides from all of its rows, a followed one decides
// from the rows so far:
// - the date order: a date earlier than the previous one of its series is an
//   error at its row (a whole file is refused only when its dates fall all
//   the way, and then for --newest-first);
// - the decimal mark of a file that may hold decimal commas: the output takes
//   the prices' mark from the first row whose numbers need one; a decimal
//   comma after rows were written with points is an error at its row, since a
//   whole file with one would have been written with commas throughout.
#ifndef QUORVANE_TOOLS_FOLLOW_INDICATORS_H
#define QUORVANE_TOOLS_FOLLOW_INDICATORS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IndicatorTable.h"
#include "PriceTable.h"

namespace quorvane::tool {

// Whether a stream takes this period (1 to QUORVANE_STREAM_MAX_PERIOD).
bool FollowTakesPeriod(int32_t period);

// The memory a followed run holds for each of its series (each --by symbol):
// the stream's state, about 24 bytes a sample of the window
// (QuorvaneStreamStateSize), and the bookkeeping of the series in the reader
// and the follower (its symbol, its last date, whether its window is clean).
// A period the stream takes.
int64_t SeriesBytes(int32_t period);

// How many series a followed run holds unless --max-series says otherwise: as
// many as fit in kDefaultSeriesMemory at the period, and at least one. The
// memory a run may hold is that of --max-series series of short symbols:
// a symbol or label past 15 bytes, which is held in memory of its own, counts
// against it with its bytes.
inline constexpr int64_t kDefaultSeriesMemory = int64_t{256} << 20;

// The longest --by symbol a followed run takes, in bytes.
inline constexpr size_t kLongestFollowedSymbol = 1024;
int64_t DefaultMaxSeries(int32_t period);

// Writes the output of the rows a reader gives it to `out`, a row at a time.
class IndicatorFollower : public RowConsumer {
 public:
  // outputDelimiter 0: the input's. A row that would start series number
  // maxSeries + 1 is an error at its row (0: DefaultMaxSeries(period));
  // byColumn names the column whose symbol the message shows.
  IndicatorFollower(std::FILE *out, std::string outputName, std::string sourceName, int32_t period,
                    IndicatorChoice choice, char outputDelimiter, int64_t maxSeries = 0, std::string byColumn = {});
  void Columns(const PriceTable &layout) override;
  void Row(const PriceTable &layout, const PriceRow &row) override;

 private:
  struct Series {
    std::unique_ptr<double[]> state;  // the stream's, aligned for a double
    CleanWindows clean;
  };
  enum class DecimalMark { NotYet, Point, Comma };
  Series NewSeries(const PriceRow &row);
  void Write();

  std::FILE *out_;
  std::string outputName_, sourceName_;
  int32_t period_;
  IndicatorChoice choice_;
  char outputDelimiter_;
  int64_t maxSeries_;
  std::string byColumn_;
  size_t byLabel_ = SIZE_MAX;  // the --by column among the labels, where it is one
  OutputFormat format_;
  size_t labelCount_ = 0;
  DecimalMark mark_ = DecimalMark::NotYet;
  std::vector<Series> series_;
  int64_t heldBytes_ = 0;  // of the series so far: their states, bookkeeping, symbols and labels
  std::string text_;
};

// Reads FILE ("-" for standard input) as its bytes arrive, through a reader
// with `options` (dates that fall refused), and writes each row to `out` as
// soon as the row's line has ended. Throws InputError for bad input (and for
// more series than maxSeries, 0 for the default), after the rows before it
// are written, and std::runtime_error when the output cannot be written.
void FollowIndicators(const std::string &file, ReadOptions options, int32_t period, IndicatorChoice choice,
                      char outputDelimiter, std::FILE *out, const std::string &outputName, int64_t maxSeries = 0);

}  // namespace quorvane::tool

#endif
