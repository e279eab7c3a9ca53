#include "FollowIndicators.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "PriceNumber.h"
#include "SystemErrors.h"
#include "quorvane_stream.h"

namespace quorvane::tool {

bool FollowTakesPeriod(int32_t period) { return QuorvaneStreamStateSize(period) > 0; }

namespace {

// What a series holds besides its stream's state: the reader's entry for its
// symbol and its last date, the follower's entry, and the allocator's own
// bookkeeping. The peak resident memory of followed runs of 20,000 and
// 200,000 symbols of seven characters, one row each, grew by 140 bytes a
// series more than the states, at periods 20 and 1000 alike; a symbol of up
// to 15 characters is kept inside its entry, and the rest is room.
constexpr int64_t kSeriesBookkeepingBytes = 160;

// A symbol or label of up to 15 bytes is kept inside its entry (counted in
// the bookkeeping above); a longer one is held in memory of its own, once,
// its bytes and a terminator.
constexpr size_t kBytesKeptInEntry = 15;
int64_t HeldBytes(std::string_view text) {
  return text.size() <= kBytesKeptInEntry ? 0 : static_cast<int64_t>(text.size()) + 1;
}

// Shown of a symbol too long to follow: its start.
constexpr size_t kSymbolShown = 40;

std::string WithThousands(int64_t value) {
  std::string digits = std::to_string(value), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

int64_t SeriesBytes(int32_t period) { return QuorvaneStreamStateSize(period) + kSeriesBookkeepingBytes; }

int64_t DefaultMaxSeries(int32_t period) {
  const int64_t bytes = SeriesBytes(period);
  return bytes > kDefaultSeriesMemory ? 1 : kDefaultSeriesMemory / bytes;
}

IndicatorFollower::IndicatorFollower(std::FILE *out, std::string outputName, std::string sourceName, int32_t period,
                                     IndicatorChoice choice, char outputDelimiter, int64_t maxSeries,
                                     std::string byColumn)
    : out_(out),
      outputName_(std::move(outputName)),
      sourceName_(std::move(sourceName)),
      period_(period),
      choice_(choice),
      outputDelimiter_(outputDelimiter),
      maxSeries_(maxSeries),
      byColumn_(std::move(byColumn)) {
  if (!FollowTakesPeriod(period)) throw std::invalid_argument("a period that a stream does not take");
  if (maxSeries_ <= 0) maxSeries_ = DefaultMaxSeries(period);
}

IndicatorFollower::Series IndicatorFollower::NewSeries(const PriceRow &row) {
  const std::string at = sourceName_ + ":" + std::to_string(row.priceLine) + ": ";
  const std::string_view symbol = byLabel_ < labelCount_ ? TrimBlanks(row.labels[byLabel_]) : std::string_view();
  if (symbol.size() > kLongestFollowedSymbol) {
    throw InputError(at + "the --by symbol \"" + std::string(symbol.substr(0, kSymbolShown)) + "...\" is " +
                     WithThousands(static_cast<int64_t>(symbol.size())) + " bytes long, but --follow takes --by " +
                     "symbols of up to " + WithThousands(static_cast<int64_t>(kLongestFollowedSymbol)) +
                     " bytes (a run without --follow takes any)");
  }
  const std::string shown =
      symbol.size() > kSymbolShown ? std::string(symbol.substr(0, kSymbolShown)) + "..." : std::string(symbol);
  const std::string what = byLabel_ < labelCount_ ? "\"" + shown + "\"" : std::string("its symbol");
  if (static_cast<int64_t>(series_.size()) >= maxSeries_) {
    throw InputError(at + what + " would be series " + WithThousands(maxSeries_ + 1) + ", but --max-series allows " +
                     WithThousands(maxSeries_) + " (at --period " + std::to_string(period_) + " a series holds " +
                     WithThousands(SeriesBytes(period_)) + " bytes): raise --max-series to follow more");
  }
  // The series' symbol and labels are held for as long as the run, once
  // each: their bytes count against the memory that --max-series allows,
  // that of as many series of short symbols.
  int64_t labelBytes = 0;
  for (size_t k = 0; k < labelCount_; ++k) labelBytes += HeldBytes(k == byLabel_ ? symbol : row.labels[k]);
  const int64_t allowed = maxSeries_ * SeriesBytes(period_);
  const int64_t held = heldBytes_ + SeriesBytes(period_) + labelBytes;
  if (held > allowed) {
    throw InputError(at + what + " would be series " + WithThousands(static_cast<int64_t>(series_.size()) + 1) +
                     ", whose symbol and labels take " + WithThousands(labelBytes) + " bytes: the series would " +
                     "hold " + WithThousands(held) + " bytes, but --max-series " + WithThousands(maxSeries_) +
                     " allows " + WithThousands(allowed) + " (" + WithThousands(maxSeries_) + " series of " +
                     WithThousands(SeriesBytes(period_)) + " bytes at --period " + std::to_string(period_) +
                     "): raise --max-series to follow more");
  }
  heldBytes_ = held;
  const int32_t size = QuorvaneStreamStateSize(period_);
  Series series{nullptr, CleanWindows(period_)};
  series.state.reset(new double[(static_cast<size_t>(size) + sizeof(double) - 1) / sizeof(double)]);
  if (QuorvaneStreamInit(series.state.get(), size, period_) != 1) {
    throw std::logic_error("the stream library refused a state of its own size");
  }
  return series;
}

void IndicatorFollower::Write() {
  if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size() || std::fflush(out_) != 0) {
    throw CannotWrite(outputName_);
  }
  text_.clear();
}

void IndicatorFollower::Columns(const PriceTable &layout) {
  format_.delimiter = outputDelimiter_ != 0 ? outputDelimiter_ : layout.delimiter;
  labelCount_ = layout.labelNames.size();
  byLabel_ = SIZE_MAX;
  for (size_t k = 0; k < labelCount_ && !byColumn_.empty(); ++k) {
    if (SameColumnName(layout.labelNames[k], byColumn_)) byLabel_ = k;
  }
  text_.clear();
  AppendHeaderRow(text_, layout, choice_, format_.delimiter);
  Write();
}

void IndicatorFollower::Row(const PriceTable &layout, const PriceRow &row) {
  // A comma delimiter in the output writes decimal points whatever the input.
  if (layout.decimalComma && format_.delimiter != ',') {
    if (mark_ == DecimalMark::Point) {
      throw InputError(sourceName_ + ":" + std::to_string(row.priceLine) + ": " + std::string(row.priceColumnName) +
                       ": \"" + std::string(TrimBlanks(row.priceText)) +
                       "\" has a decimal comma, but the rows before it were written with decimal points: "
                       "--follow takes the decimal mark from the first row that needs one");
    }
    mark_ = DecimalMark::Comma;
  }
  if (row.group == series_.size()) series_.push_back(NewSeries(row));
  Series &series = series_[row.group];

  const float none = std::numeric_limits<float>::quiet_NaN();
  float values[3] = {none, none, none};
  const bool computed = QuorvaneStreamPush(series.state.get(), row.price, values) == 1;
  // No value where the window of `period` prices ending here holds one that
  // is not finite, as for a whole series.
  const bool clean = series.clean.Next(row.price);
  if (!computed || !clean) values[0] = values[1] = values[2] = none;

  format_.decimalComma = mark_ == DecimalMark::Comma;
  const size_t numbers = AppendIndicatorRow(text_, row.labels, labelCount_, row.price, values, choice_, format_);
  if (mark_ == DecimalMark::NotYet && format_.delimiter != ',' && text_.find('.', numbers) != std::string::npos) {
    mark_ = DecimalMark::Point;
  }
  Write();
}

void FollowIndicators(const std::string &file, ReadOptions options, int32_t period, IndicatorChoice choice,
                      char outputDelimiter, std::FILE *out, const std::string &outputName, int64_t maxSeries) {
  const bool standardInput = file == "-";
  const std::string source = InputName(file);
  int fd = STDIN_FILENO;
  if (!standardInput) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CannotRead(file);
  }
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, !standardInput};

  options.refuseFallingDates = true;
  IndicatorFollower follower(out, outputName, source, period, choice, outputDelimiter, maxSeries, options.by);
  PriceTableReader reader(source, options, &follower);
  // read(2) returns what has arrived, where fread would wait for a whole
  // buffer: each piece goes to the reader at once.
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), 1 << 16);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw CannotRead(source);
    }
    reader.Feed(std::string_view(buffer.get(), static_cast<size_t>(got)));
  }
  (void)reader.Finish();
}

}  // namespace quorvane::tool
