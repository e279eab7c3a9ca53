/*
 * Reads the date-time of each row and keeps, for each series, the last one seen and the direction
 * it moves in, throwing InputError when a row breaks the order. While slashed dates can be read
 * two ways, order and otherOrder are kept side by side, and times and otherTimes with them; Settle
 * keeps one reading when a date decides the form. After the last row FailIfTwoWays must come
 * before CheckDirections and Order, which look at the first reading alone.
 */
#include "prices/SeriesDates.h"

#include <algorithm>

#include "prices/ReaderMessages.h"

namespace quorvane::tool {

void SeriesDates::Fail(const char *kind, int64_t atLine, const std::string &message) const {
  throw InputError(AtLine(source, atLine, message), kind);
}

void SeriesDates::ReadAny(const CsvRow &row, uint32_t group, size_t rowIndex) {
  const size_t count = row.size();
  const std::string_view text =
      roles.dateColumn < count ? WithoutBlanks(row.Field(roles.dateColumn)) : std::string_view();
  const int64_t line = roles.dateColumn < count ? row.LineOf(roles.dateColumn) : row.LineOf(0);
  int64_t time = 0, other = 0;  // nanoseconds
  const DateColumn::Reading reading = dates.Read(text, time, other);
  if (reading == DateColumn::Reading::NotDate) {
    Fail("not-a-date", line,
         columns.Column(roles.dateColumn) + ": " + Quoted(text) + " is not a date, as the column's first one " +
             Quoted(roles.firstDate) + " is: name the form of its dates with --date-format");
  }
  // A date with one reading counts the same in both orders.
  if (reading != DateColumn::Reading::TwoWays) other = time;
  if (roles.timeColumn != kNoColumn) {
    const std::string_view clock =
        roles.timeColumn < count ? WithoutBlanks(row.Field(roles.timeColumn)) : std::string_view();
    int64_t nanos = 0;
    if (!ReadTimeOfDay(clock, nanos)) {
      Fail("not-a-date", roles.timeColumn < count ? row.LineOf(roles.timeColumn) : line,
           columns.Column(roles.timeColumn) + ": " + Quoted(clock) + " is not a time of day (HH:MM or HH:MM:SS)");
    }
    time += nanos;
    other += nanos;
    timesHaveClock = true;
  }
  if (group >= order.size()) order.resize(group + 1);
  if (reading == DateColumn::Reading::TwoWays && !twoWays) {
    if (options.refuseFallingDates) FailTwoWays(line, text);
    twoWays = true;
    twoWaysLine = line;
    twoWaysText.assign(text);
    twoWaysFromRow = rowIndex;
    // The rows before this one read the same either way, so their state is copied before this row
    // is checked in both orders.
    otherOrder = order;
  }
  if (twoWays && group >= otherOrder.size()) otherOrder.resize(group + 1);
  CheckOrder(order[group], time, line, group, text);
  if (twoWays) CheckOrder(otherOrder[group], other, line, group, text);
  if (keepTimes) {
    times.push_back(time);
    if (twoWays) otherTimes.push_back(other);
    if (options.sort) lines.push_back(line);
  }
  // Only now, since this row's time must be in both lists before one replaces the other.
  if (reading == DateColumn::Reading::Settled && twoWays) Settle();
}

// The slashed dates read one way now: the readings by the other form, if
// that is the one that stays, replace the first form's.
void SeriesDates::Settle() {
  twoWays = false;
  if (dates.settledOnOther()) {
    order.swap(otherOrder);
    if (keepTimes) {
      // otherTimes starts at the first two-way row: if that was row 5 and rows 5 to 8 are held,
      // its 4 times go over times[5] to times[8]. This needs one time a row from row 0 on.
      std::copy(otherTimes.begin(), otherTimes.end(), times.begin() + static_cast<ptrdiff_t>(twoWaysFromRow));
    }
  }
  otherTimes.clear();
  otherOrder.clear();
  for (uint32_t g = 0; g < order.size(); ++g) {
    // Disorder seen while two readings were open was only noted, as it might belong to the reading
    // now dropped; what is left is reported here.
    if (order[g].disorderLine != 0 && !options.sort) FailOnDisorder(order[g], g);
  }
}

void SeriesDates::FailTwoWays(int64_t line, std::string_view text) const {
  Fail("ambiguous-date", line,
       columns.Column(roles.dateColumn) + ": " + Quoted(text) + " could be read two ways (" + dates.twoWaysForms() +
           "), and no date of the column settles which: name the form with --date-format");
}

std::string SeriesDates::InSeries(uint32_t group) const {
  return roles.byColumn == kNoColumn ? std::string() : " in the rows of " + Quoted(*groupNames[group]);
}

std::string SeriesDates::Shown(int64_t time) const {
  return IsoDateTime(time, dates.anyTime() || roles.timeColumn != kNoColumn);
}

// Compares a time with the last one of its series. --follow refuses a fall at once; a whole file
// learns its direction from the first two dates, so either direction passes here and
// CheckDirections judges it later; --sort accepts any order.
void SeriesDates::CheckOrder(SeriesOrder &series, int64_t time, int64_t line, uint32_t group, std::string_view text) {
  if (!series.any) {
    series.any = true;
    series.last = time;
    series.lastLine = line;
    if (options.refuseFallingDates) series.lastText.assign(text);
    return;
  }
  if (!options.sort && time == series.last) {
    Fail("repeated-date", line,
         columns.Column(roles.dateColumn) + ": " + Quoted(text) + " repeats the date-time of line " +
             std::to_string(series.lastLine) + InSeries(group) + ": a series has one row a date-time");
  }
  if (options.refuseFallingDates) {
    if (time < series.last) {
      Fail("out-of-order", line,
           columns.Column(roles.dateColumn) + ": the dates run backwards (" + Quoted(text) + " after " +
               Quoted(series.lastText) + ")" + InSeries(group) + ": --follow takes each series oldest first");
    }
    series.lastText.assign(text);
  } else if (!options.sort) {
    const int direction = time > series.last ? 1 : -1;
    if (series.direction == 0) {
      series.direction = direction;
      series.directionLine = line;
    } else if (direction != series.direction && series.disorderLine == 0) {
      // Only the first break is kept. For days 1, 2, 3, 2, direction is 1, disorderTime is the
      // last 2 and disorderPrevious is 3.
      series.disorderLine = line;
      series.disorderBefore = series.lastLine;
      series.disorderTime = time;
      series.disorderPrevious = series.last;
      if (!twoWays) FailOnDisorder(series, group);
    }
  }
  series.last = time;
  series.lastLine = line;
}

void SeriesDates::FailOnDisorder(const SeriesOrder &series, uint32_t group) const {
  Fail("out-of-order", series.disorderLine,
       columns.Column(roles.dateColumn) + ": " + Shown(series.disorderTime) + " is out of order: line " +
           std::to_string(series.disorderBefore) + " before it has " + Shown(series.disorderPrevious) +
           ", and the dates " + (series.direction > 0 ? "rise" : "fall") + " before them" + InSeries(group) +
           ": compute the series in time order with --sort");
}

// Whole-file order: each series rising, or falling with --newest-first.
void SeriesDates::CheckDirections() const {
  // Ends up at the series whose wrong direction shows earliest in the file. A series of one row
  // has direction 0 and passes.
  const SeriesOrder *wrong = nullptr;
  for (const SeriesOrder &series : order) {
    const bool bad = series.direction != 0 && (series.direction < 0) != options.newestFirst;
    if (bad && (wrong == nullptr || series.directionLine < wrong->directionLine)) wrong = &series;
  }
  if (wrong == nullptr) return;
  if (wrong->direction < 0) {
    Fail("newest-first", wrong->directionLine,
         columns.Column(roles.dateColumn) +
             ": the dates run backwards, newest first: say so with "
             "--newest-first (or compute them in time order with --sort)");
  }
  Fail("oldest-first", wrong->directionLine,
       columns.Column(roles.dateColumn) + ": --newest-first, but the dates run forwards, oldest first");
}

// One direction is claimed only when every series that has one agrees. Under --follow none is
// recorded, so the answer is Unordered.
DateOrder SeriesDates::Order() const {
  bool rising = false, falling = false;
  for (const SeriesOrder &series : order) {
    rising = rising || series.direction > 0;
    falling = falling || series.direction < 0;
  }
  return options.sort || rising == falling ? DateOrder::Unordered : (rising ? DateOrder::Rising : DateOrder::Falling);
}

}  // namespace quorvane::tool
