// The dates of a price file in the forms people export them (the rules'
// date forms, ISO 8601 with its fractions and offsets, epoch numbers and
// spreadsheet serial days, or a form a user names with --date-format), as
// nanoseconds since 1970-01-01 00:00 UTC, which order as the instants do.
#ifndef QUORVANE_TOOLS_PRICE_DATES_H
#define QUORVANE_TOOLS_PRICE_DATES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::tool {

constexpr int64_t kNanosPerSecond = 1000000000;

// The years a date may have: those whose instants int64 nanoseconds hold
// (as numpy's datetime64[ns] and pandas do).
constexpr int kFirstYear = 1678, kLastYear = 2261;

// The order of a table's dates as the file gave them (with groups, within
// each group): NotDates without a date column; Unordered for a table put in
// time order by --sort, or of one row a series.
enum class DateOrder { NotDates, Rising, Falling, Unordered };

// A date form, strptime-style: %Y (four digits), %y (two: 69-99 the 1900s,
// 00-68 the 2000s), %m, %d, %H, %I (1-12, with %p: AM or PM), %M, %S (one or
// two digits), %f (1 to 9 digits of a second), %z (Z, or an offset +HH:MM,
// +HHMM or +HH), %b or %B (an English month name, in full or by its first
// three letters, in any case), %% and any other character as itself.
class DateForm {
 public:
  explicit DateForm(std::string format, std::string ambiguousGroup = {});
  // The date-time as nanoseconds since 1970-01-01 00:00 UTC (before it:
  // negative), when the whole text is a valid date of this form. A form of
  // times alone (no %Y or %y, month and %d) reads times of 1970-01-01.
  bool Read(std::string_view text, int64_t &nanos) const;
  bool hasTime() const { return hasTime_; }
  const std::string &format() const { return format_; }
  const std::string &ambiguousGroup() const { return group_; }
  // Whether the format reads a date at all (a year, a month and %d).
  bool readsDates() const { return readsDates_; }
  // Whether it reads a time of day (%H, or %I).
  bool readsTimes() const { return hasTime_; }

 private:
  std::string format_, group_;
  bool hasTime_ = false, readsDates_ = false;
};

// A time of day in the rules' time forms (HH:MM, HH:MM:SS, and HH:MM:SS
// with a fraction), as nanoseconds into the day.
bool ReadTimeOfDay(std::string_view text, int64_t &nanos);

// ISO 8601 as files write it: YYYY-MM-DD, optionally with a space or T,
// HH:MM or HH:MM:SS, a fraction of a second (up to nine digits, after a
// point or a comma), and Z or an offset (+01:00, -0500, +08): read without
// going through a DateForm, as most files write their dates.
bool ReadIsoDateTime(std::string_view text, int64_t &nanos, bool &hasTime);

// The date-time in ISO form: 2026-12-23, or 2026-12-23T10:00:00 withTime,
// with the fraction of a second where it has one (.5 as .500).
std::string IsoDateTime(int64_t nanos, bool withTime);

// Dates written as one number: seconds, milliseconds, microseconds or
// nanoseconds since 1970 (in a column named like a time), or a
// spreadsheet's serial days (in a column named like a date).
enum class NumberDates { None, EpochSeconds, EpochMillis, EpochMicros, EpochNanos, SerialDays };

// The epoch unit that a whole number of this many digits reads as, where
// the count leaves one (9 or 10 digits: seconds; 12 or 13: milliseconds; 15
// or 16: microseconds; 18 or 19: nanoseconds); else None.
NumberDates EpochUnitOfDigits(size_t digits);

// The --date-format names of the number forms: epoch-s, epoch-ms, epoch-us,
// epoch-ns (and %s) and excel; None for any other format.
NumberDates NumberDatesNamed(std::string_view format);
const char *NameOfNumberDates(NumberDates kind);

// The serial days a date column of them may hold: found by themselves, from
// 1950-01-01 (so that years, 2024, are not taken for days of 1905); named by
// --date-format excel, from 1900-03-01 (past the 1900 leap day that
// spreadsheets count); to 2261-12-31.
constexpr int64_t kFirstFoundSerialDay = 18264, kFirstSerialDay = 61, kLastSerialDay = 132873;

// The dates of one column. Its values may take any of the forms; where two
// forms read one text two ways (month and day first), the column's own
// values decide between them: a value only one of them reads settles it
// for the whole column.
class DateColumn {
 public:
  // forcedFormat: --date-format (empty: the rules' forms).
  explicit DateColumn(const std::string &forcedFormat);

  // The column's dates are numbers of this kind (found from its name and
  // its first value, or named by --date-format).
  void UseNumbers(NumberDates kind) { numbers_ = kind; }
  NumberDates numbers() const { return numbers_; }
  // A number of this kind, as nanoseconds.
  bool ReadNumber(std::string_view text, int64_t &nanos) const;

  enum class Reading {
    Date,     // nanos holds it
    NotDate,  // in none of the forms still open
    TwoWays,  // undecided: nanos by the first form, otherNanos by the other
    Settled,  // a date that settles the two ways: nanos by the form that stays
  };
  Reading Read(std::string_view text, int64_t &nanos, int64_t &otherNanos) {
    // Most rows of a file of date-times share their day with the row before:
    // its ISO date is read once.
    const size_t n = text.size();
    if (!forced_ && sameDayKnown_ && (n == 10 || n == 16 || n == 19) && std::memcmp(text.data(), day_, 10) == 0) {
      int64_t clock = 0;
      if (n == 10 || ReadIsoClock(text.data() + 10, n - 10, clock)) {
        nanos = dayStart_ + clock * kNanosPerSecond;
        anyTime_ = anyTime_ || n > 10;
        return Reading::Date;
      }
    }
    return ReadAnyDate(text, nanos, otherNanos);
  }

  // Whether the text is a date of any form (a first value).
  bool IsDate(std::string_view text) const;
  // After Settled: whether the form that stays is the other one, whose
  // readings TwoWays gave as otherNanos.
  bool settledOnOther() const { return settledOnOther_; }
  // Whether any date read had a time of day.
  bool anyTime() const { return anyTime_; }
  // The forms that a TwoWays text is read by, for messages.
  std::string twoWaysForms() const;
  // The forms open, for messages.
  std::string formsOpen() const;
  // Whether --date-format names a form of times alone.
  bool forcedTimesOnly() const { return forced_ && numbers_ == NumberDates::None && !forms_.front().readsDates(); }

 private:
  Reading ReadAnyDate(std::string_view text, int64_t &nanos, int64_t &otherNanos);
  // " HH:MM" or "THH:MM:SS" after an ISO date, as seconds into the day.
  static bool ReadIsoClock(const char *t, size_t size, int64_t &seconds) {
    if (size != 6 && size != 9) return false;
    auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10 ? 1u : 0u; };
    auto is = [](char c, char wanted) { return c == wanted ? 1u : 0u; };
    auto two = [](const char *at) { return (at[0] - '0') * 10 + (at[1] - '0'); };
    const unsigned clock =
        (is(t[0], ' ') | is(t[0], 'T')) & digit(t[1]) & digit(t[2]) & is(t[3], ':') & digit(t[4]) & digit(t[5]);
    if (clock == 0 || (size == 9 && (is(t[6], ':') & digit(t[7]) & digit(t[8])) == 0)) return false;
    const int hour = two(t + 1), minute = two(t + 4), second = size == 9 ? two(t + 7) : 0;
    if (hour > 23 || minute > 59 || second > 59) return false;
    seconds = hour * 3600 + minute * 60 + second;
    return true;
  }

  bool forced_;
  NumberDates numbers_ = NumberDates::None;
  bool sameDayKnown_ = false;
  char day_[10] = {};     // the last ISO date read
  int64_t dayStart_ = 0;  // its midnight, in nanoseconds
  std::vector<DateForm> forms_;
  std::vector<bool> open_;
  size_t last_ = 0;           // the form that read the last date, tried first
  std::string twoWaysGroup_;  // the group of the last text read two ways
  bool settledOnOther_ = false, anyTime_ = false;
};

}  // namespace quorvane::tool

#endif
