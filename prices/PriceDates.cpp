/*
 * Turns the text of a date, a time of day or a number that stands for a date into int64
 * nanoseconds since 1970 UTC, and turns such nanoseconds back into ISO text. The small parsers at
 * the top take a text and a position and move the position past what they read, so that a reader
 * chains them and then checks that the position reached the end. The parts they fill in go through
 * one range check and one piece of calendar arithmetic. A DateColumn adds the memory of a column:
 * the forms still open, the one that read last and the day of the last ISO date, so what a text
 * reads as can depend on the rows before it.
 */
#include "prices/PriceDates.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "prices/PriceFileRules.h"

namespace quorvane::tool {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12 already; ToNanos tests the month earlier in
// the same condition.
int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar: the
// years counted from March, so that the leap day ends a year.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // January and February count to the year before: 2024-02-29 becomes the last day of the year
  // that began in March 2023.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is first moved down by 399: year -1 gives
  // era -1 and yearOfEra 399, where plain division would give era 0 and a negative yearOfEra.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Months count from 0 for March to 11 for February, and (153 * m + 2) / 5 is the days before
  // month m: 31 for April (m = 1), 61 for May (m = 2).
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 the era is 4 and dayOfEra 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// A local date-time and its offset east of UTC, as nanoseconds since 1970 UTC.
struct DateTimeParts {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t nanos = 0;      // into the second
  int offsetMinutes = 0;  // east of UTC
};

// The field parsers check digits and not calendar ranges, so hour 99 or February 30 gets as far as
// this and is refused here. The year bounds also keep the product below within int64, even with an
// offset of almost a day. A second of 60 is refused, and nanos is written only on success.
bool ToNanos(const DateTimeParts &p, int64_t &nanos) {
  if (p.year < kFirstYear || p.year > kLastYear) return false;
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month)) return false;
  if (p.hour > 23 || p.minute > 59 || p.second > 59) return false;
  // The offset is subtracted because it lies east of UTC: 10:00 at +02:00 is 08:00 UTC.
  const int64_t seconds =
      DaysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second - p.offsetMinutes * 60;
  nanos = seconds * kNanosPerSecond + p.nanos;
  return true;
}

// Up to `most` digits (at least `least`) at text[at].
bool Number(std::string_view text, size_t &at, size_t most, size_t least, int &value) {
  size_t count = 0;
  value = 0;
  while (at < text.size() && count < most && IsDigit(text[at])) {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++count;
  }
  return count >= least;
}

// 1 to 9 digits of a second at text[at], as nanoseconds.
bool Fraction(std::string_view text, size_t &at, int64_t &nanos) {
  size_t count = 0;
  nanos = 0;
  while (at < text.size() && IsDigit(text[at])) {
    // A tenth digit is a failure, not rounded away, since nanoseconds cannot hold it.
    if (++count > 9) return false;
    nanos = nanos * 10 + (text[at++] - '0');
  }
  // Zeros fill the number up to nine digits, which gives it its scale: 25 from ".25" gets seven
  // more and becomes 250000000.
  for (size_t k = count; k < 9; ++k) nanos *= 10;
  return count > 0;
}

// Z, or +HH:MM, +HHMM, +HH (or with -) at text[at], as minutes east of UTC.
bool Offset(std::string_view text, size_t &at, int &minutes) {
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
    minutes = 0;
    return true;
  }
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
  const int sign = text[at++] == '-' ? -1 : 1;
  int hours = 0, rest = 0;
  if (!Number(text, at, 2, 2, hours)) return false;
  if (at < text.size() && text[at] == ':') ++at;
  // The minutes may be left out, but a digit here must have a second one after it: +053 fails.
  if (at < text.size() && IsDigit(text[at]) && !Number(text, at, 2, 2, rest)) return false;
  if (hours > 23 || rest > 59) return false;
  // The sign covers hours and minutes together: -0530 is -330, not -270.
  minutes = sign * (hours * 60 + rest);
  return true;
}

// Takes the whole run of letters as the word, so a longer word that merely begins like a month
// does not match. The position moves only on a match, and 0 means none. The word is lower-cased
// but the table is not, so its names must be in lower case, and in calendar order, as the index
// gives the month.
int MonthByName(std::string_view text, size_t &at) {
  size_t end = at;
  while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
  std::string word(text.substr(at, end - at));
  for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < std::size(rules::kMonthNames); ++i) {
    const std::string_view name = rules::kMonthNames[i];
    if (word == name || (word.size() == 3 && name.substr(0, 3) == word)) {
      at = end;
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

// AM or PM in any case at text[at]: 0 for AM, 12 for PM, -1 for neither.
int Meridiem(std::string_view text, size_t &at) {
  if (at + 2 > text.size()) return -1;
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
  const char second = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at + 1])));
  if (second != 'm' || (first != 'a' && first != 'p')) return -1;
  at += 2;
  return first == 'p' ? 12 : 0;
}

// The cast to unsigned char wraps a character below '0' round to a large value (a blank gives
// 240), so one comparison tests both ends. The result is 0 or 1 so that several tests can be
// joined with &.
unsigned Digit(char c) { return static_cast<unsigned char>(c - '0') < 10 ? 1u : 0u; }
unsigned Is(char c, char wanted) { return c == wanted ? 1u : 0u; }
// Checks nothing itself: both characters must have passed Digit, or an equal test, before.
int Two(const char *t) { return (t[0] - '0') * 10 + (t[1] - '0'); }

}  // namespace

// Finds out once, from the format alone, what the form can tell, so that Read need not look again.
DateForm::DateForm(std::string format, std::string ambiguousGroup)
    : format_(std::move(format)), group_(std::move(ambiguousGroup)) {
  bool year = false, month = false, day = false;
  for (size_t i = 0; i + 1 < format_.size(); ++i) {
    if (format_[i] != '%') continue;
    // Stepping past the letter keeps "%%d" from counting as a day: the second % is used up here
    // and the d is then a plain character.
    const char c = format_[++i];
    year = year || c == 'Y' || c == 'y';
    month = month || c == 'm' || c == 'b' || c == 'B';
    day = day || c == 'd';
    hasTime_ = hasTime_ || c == 'H' || c == 'I';
  }
  readsDates_ = year && month && day;
}

// Walks the format and the text side by side, each conversion moving the position in the text.
// Fields the format does not name keep their start values, 1970-01-01 00:00:00 at UTC, which is
// how a form of times alone gets its day.
bool DateForm::Read(std::string_view text, int64_t &nanos) const {
  DateTimeParts parts;
  int meridiem = -1, shortYear = -1;
  size_t at = 0;
  for (size_t i = 0; i < format_.size(); ++i) {
    const char f = format_[i];
    // A lone % at the end of the format has no letter after it and stands for itself.
    if (f != '%' || i + 1 == format_.size()) {
      if (at >= text.size() || text[at] != f) return false;
      ++at;
      continue;
    }
    bool ok = true;
    switch (format_[++i]) {
      case 'Y': ok = Number(text, at, 4, 4, parts.year); break;
      case 'y': ok = Number(text, at, 2, 2, shortYear); break;
      case 'm': ok = Number(text, at, 2, 1, parts.month); break;
      case 'd': ok = Number(text, at, 2, 1, parts.day); break;
      case 'H': ok = Number(text, at, 2, 1, parts.hour); break;
      case 'I': ok = Number(text, at, 2, 1, parts.hour) && parts.hour >= 1 && parts.hour <= 12; break;
      case 'M': ok = Number(text, at, 2, 1, parts.minute); break;
      case 'S': ok = Number(text, at, 2, 1, parts.second); break;
      case 'f': ok = Fraction(text, at, parts.nanos); break;
      case 'z': ok = Offset(text, at, parts.offsetMinutes); break;
      case 'p': ok = (meridiem = Meridiem(text, at)) >= 0; break;
      case 'b':
      case 'B': ok = (parts.month = MonthByName(text, at)) != 0; break;
      case '%': ok = at < text.size() && text[at++] == '%'; break;
      default: return false;
    }
    if (!ok) return false;
  }
  if (at != text.size()) return false;
  // Without this a format such as %m/%Y would quietly read as the first day of the month.
  if (!readsDates_ && !hasTime_) return false;
  if (shortYear >= 0) parts.year = shortYear < 69 ? 2000 + shortYear : 1900 + shortYear;
  // Done after the loop, since AM or PM may stand before the hour or after it. 12 AM gives 12 % 12
  // + 0 = 0, 12 PM gives 0 + 12 = 12 and 3 PM gives 15.
  if (meridiem >= 0) parts.hour = parts.hour % 12 + meridiem;
  return ToNanos(parts, nanos);
}

bool ReadTimeOfDay(std::string_view text, int64_t &nanos) {
  // A time form is read as the time of 1970-01-01, whose instant is the time's.
  static const std::vector<DateForm> forms = [] {
    std::vector<DateForm> all;
    for (std::string_view format : rules::kTimeForms) all.emplace_back(std::string(format));
    return all;
  }();
  // A fraction of a second after HH:MM:SS.
  int64_t fraction = 0;
  const size_t point = text.find_first_of(".,");
  // The fraction is cut off before the forms are tried, and nothing may follow its digits.
  if (point != std::string_view::npos) {
    size_t at = point + 1;
    if (!Fraction(text, at, fraction) || at != text.size()) return false;
    text = text.substr(0, point);
  }
  for (const DateForm &form : forms) {
    if (form.Read(text, nanos)) {
      // A fraction needs seconds to belong to: 10:30.5 is refused if the form that reads 10:30 has
      // no %S.
      if (fraction != 0 && form.format().find("%S") == std::string::npos) return false;
      nanos += fraction;
      return true;
    }
  }
  return false;
}

// Works by fixed positions: ten characters of date, a separator and HH:MM up to the sixteenth,
// then the optional parts in turn. The length is tested before each fixed block is touched, as the
// text need not end in a zero byte.
bool ReadIsoDateTime(std::string_view text, int64_t &nanos, bool &hasTime) {
  const size_t n = text.size();
  if (n < 10) return false;
  const char *t = text.data();
  // The first eight characters at once: a byte is a digit when its high half
  // is 3 and adding 6 leaves it so. The constants are the same in every byte,
  // so that the test does not depend on the byte order, and a carry out of a
  // byte comes only from a byte that fails the test anyway.
  static const char kDigitPositions[8] = {'\xff', '\xff', '\xff', '\xff', 0, '\xff', '\xff', 0};
  uint64_t digits, v;
  std::memcpy(&digits, kDigitPositions, 8);
  std::memcpy(&v, t, 8);
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThree = 0x3030303030303030u, kSix = 0x0606060606060606u;
  // A 9 is 0x39 and plus 6 is 0x3F, still with high half 3; a colon, 0x3A, becomes 0x40 and fails
  // the second test, and a slash, 0x2F, fails the first. The two places of the dashes are masked
  // out and tested next.
  if ((((v & kHigh) ^ kThree) & digits) != 0 || ((((v + kSix) & kHigh) ^ kThree) & digits) != 0) return false;
  if ((Is(t[4], '-') & Is(t[7], '-') & Digit(t[8]) & Digit(t[9])) == 0) return false;
  DateTimeParts parts;
  parts.year = Two(t) * 100 + Two(t + 2);
  parts.month = Two(t + 5);
  parts.day = Two(t + 8);
  hasTime = n > 10;
  if (n > 10) {
    // Sixteen characters are the shortest date with a clock, so an hour without minutes is
    // refused.
    if (n < 16) return false;
    const unsigned time =
        (Is(t[10], ' ') | Is(t[10], 'T')) & Digit(t[11]) & Digit(t[12]) & Is(t[13], ':') & Digit(t[14]) & Digit(t[15]);
    if (time == 0) return false;
    parts.hour = Two(t + 11);
    parts.minute = Two(t + 14);
    size_t at = 16;
    if (at < n && t[at] == ':') {
      if (at + 3 > n || (Digit(t[at + 1]) & Digit(t[at + 2])) == 0) return false;
      parts.second = Two(t + at + 1);
      at += 3;
      // Reached only after seconds, so a fraction of a minute is not read.
      if (at < n && (t[at] == '.' || t[at] == ',')) {
        ++at;
        if (!Fraction(text, at, parts.nanos)) return false;
      }
    }
    // Whatever is left must be an offset, directly after the clock with no blank between.
    if (at < n && !Offset(text, at, parts.offsetMinutes)) return false;
    if (at != n) return false;
  }
  return ToNanos(parts, nanos);
}

std::string IsoDateTime(int64_t nanos, bool withTime) {
  int64_t seconds = nanos / kNanosPerSecond, fraction = nanos % kNanosPerSecond;
  // Division truncates toward zero, so an instant before 1970 is moved to the second, and below to
  // the day, that starts before it. For -1 the fraction becomes 999999999 and the second -1, then
  // the day -1 and rest 86399: 1969-12-31T23:59:59.999999999.
  if (fraction < 0) {
    fraction += kNanosPerSecond;
    --seconds;
  }
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The inverse of DaysFromCivil.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. Day 1460 of an era is the leap
  // day that ends its fourth year: (1460 - 1) / 365 = 3, where 1460 / 365 would already give year
  // 4.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Undoes the month formula: day 30 gives 152 / 153 = 0, March 31, and day 31 gives 157 / 153 =
  // 1, April 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yearOfEra + era * 400 + (month <= 2);
  char text[48];
  // A fraction brings the time with it even without withTime. A time in whole seconds is left out
  // then, so a caller who needs it must ask.
  if (withTime || fraction != 0) {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(year), month, day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  } else {
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
  }
  std::string shown = text;
  if (fraction != 0) {
    // In groups of three digits: .500, .000250, .000000001.
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%09lld", static_cast<long long>(fraction));
    // The length counts the point and nine digits; the loop below drops groups of zeros from the
    // end but keeps the first group.
    size_t length = 10;
    while (length > 4 && std::memcmp(digits + length - 3, "000", 3) == 0) length -= 3;
    shown.append(digits, length);
  }
  return shown;
}

// Counts between the pairs give None. Eleven digits, for one, would be seconds from 2286 on, past
// kLastYear, or milliseconds of 1970 to 1973.
NumberDates EpochUnitOfDigits(size_t digits) {
  switch (digits) {
    case 9:
    case 10: return NumberDates::EpochSeconds;
    case 12:
    case 13: return NumberDates::EpochMillis;
    case 15:
    case 16: return NumberDates::EpochMicros;
    case 18:
    case 19: return NumberDates::EpochNanos;
    default: return NumberDates::None;
  }
}

NumberDates NumberDatesNamed(std::string_view format) {
  if (format == "epoch-s" || format == "%s") return NumberDates::EpochSeconds;
  if (format == "epoch-ms") return NumberDates::EpochMillis;
  if (format == "epoch-us") return NumberDates::EpochMicros;
  if (format == "epoch-ns") return NumberDates::EpochNanos;
  if (format == "excel") return NumberDates::SerialDays;
  return NumberDates::None;
}

// Gives names that NumberDatesNamed reads back to the same kind; a column named by %s is shown as
// epoch-s.
const char *NameOfNumberDates(NumberDates kind) {
  switch (kind) {
    case NumberDates::EpochSeconds: return "epoch-s";
    case NumberDates::EpochMillis: return "epoch-ms";
    case NumberDates::EpochMicros: return "epoch-us";
    case NumberDates::EpochNanos: return "epoch-ns";
    case NumberDates::SerialDays: return "excel";
    case NumberDates::None: break;
  }
  return "";
}

bool DateColumn::ReadNumber(std::string_view text, int64_t &nanos) const {
  size_t at = 0;
  uint64_t whole = 0;
  while (at < text.size() && IsDigit(text[at])) {
    // Nineteen digits fit in uint64, a twentieth might not, so it is refused before the
    // multiplication. No sign is read, so an epoch number before 1970 is not a date here.
    if (at == 19) return false;
    whole = whole * 10 + static_cast<uint64_t>(text[at++] - '0');
  }
  const size_t digits = at;
  if (digits == 0) return false;
  int64_t fraction = 0;  // in billionths of the unit
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!Fraction(text, at, fraction)) return false;
  }
  if (at != text.size()) return false;
  if (numbers_ == NumberDates::SerialDays) {
    const int64_t first = forced_ ? kFirstSerialDay : kFirstFoundSerialDay;
    if (whole < static_cast<uint64_t>(first) || whole > static_cast<uint64_t>(kLastSerialDay)) return false;
    // Day 25569 is 1970-01-01; a fraction of a day in billionths times 86400
    // is nanoseconds, exactly.
    nanos = (static_cast<int64_t>(whole) - 25569) * 86400 * kNanosPerSecond + fraction * 86400;
    return true;
  }
  // An epoch number: the digits settle the unit, which must be the column's.
  if (!forced_ && EpochUnitOfDigits(digits) != numbers_) return false;
  int64_t perUnit = 1;
  switch (numbers_) {
    case NumberDates::EpochSeconds: perUnit = kNanosPerSecond; break;
    case NumberDates::EpochMillis: perUnit = 1000000; break;
    case NumberDates::EpochMicros: perUnit = 1000; break;
    case NumberDates::EpochNanos: perUnit = 1; break;
    default: return false;
  }
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) / static_cast<uint64_t>(perUnit);
  // Refusing the limit itself leaves a whole unit free for the fraction: for seconds the limit is
  // 9223372036, and 9223372035 with any fraction still fits in int64.
  if (whole >= limit) return false;
  // Half a millisecond is 500000000 billionths, times 1000000 / 1000000000 = 500000 nanoseconds.
  // The product stays below 10^18, and for nanoseconds the fraction falls away.
  nanos = static_cast<int64_t>(whole) * perUnit + fraction * perUnit / kNanosPerSecond;
  return true;
}

DateColumn::DateColumn(const std::string &forcedFormat) : forced_(!forcedFormat.empty()) {
  numbers_ = NumberDatesNamed(forcedFormat);
  if (forced_) {
    // A number format puts one form in as well, so that forms_ has an entry for last_ to refer to.
    forms_.emplace_back(numbers_ == NumberDates::None ? forcedFormat : std::string());
  } else {
    // The order of the rules matters: of two forms that read a text differently, the earlier one
    // gives nanos and the later one otherNanos.
    for (const rules::DateFormRule &rule : rules::kDateForms) {
      forms_.emplace_back(std::string(rule.format), std::string(rule.ambiguousGroup));
    }
  }
  // Runs parallel to forms_. Entries are closed when a group is settled and not opened again.
  open_.assign(forms_.size(), true);
}

// Changes nothing in the column, so a value can be tried without settling a group; a text that
// reads two ways counts as a date.
bool DateColumn::IsDate(std::string_view text) const {
  int64_t nanos = 0;
  bool hasTime = false;
  if (numbers_ != NumberDates::None) return ReadNumber(text, nanos);
  if (!forced_ && ReadIsoDateTime(text, nanos, hasTime)) return true;
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (open_[i] && forms_[i].Read(text, nanos)) return true;
  }
  return false;
}

DateColumn::Reading DateColumn::ReadAnyDate(std::string_view text, int64_t &nanos, int64_t &otherNanos) {
  if (numbers_ != NumberDates::None) {
    if (!ReadNumber(text, nanos)) return Reading::NotDate;
    // Epoch numbers are instants; serial days have a time where they have a fraction.
    anyTime_ = anyTime_ || numbers_ != NumberDates::SerialDays || nanos % (86400 * kNanosPerSecond) != 0;
    return Reading::Date;
  }
  bool hasTime = false;
  // A format named by the user is the sole one, so ISO dates are then not tried on their own.
  if (!forced_ && ReadIsoDateTime(text, nanos, hasTime)) {
    anyTime_ = anyTime_ || hasTime;
    int64_t clock = 0;
    // The day is kept only for a bare date or a plain clock. With an offset the midnight worked
    // out below would not hold for the next row's clock. If this text does not qualify, the day
    // kept earlier stays, still right for its own rows.
    if (text.size() == 10 || ReadIsoClock(text.data() + 10, text.size() - 10, clock)) {
      std::memcpy(day_, text.data(), 10);
      dayStart_ = nanos - clock * kNanosPerSecond;
      sameDayKnown_ = true;
    }
    return Reading::Date;
  }
  // The form of the last date first, unless a form of a group, whose
  // other forms must be tried too.
  if (open_[last_] && forms_[last_].ambiguousGroup().empty() && forms_[last_].Read(text, nanos)) {
    anyTime_ = anyTime_ || forms_[last_].hasTime();
    return Reading::Date;
  }
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (!open_[i] || !forms_[i].Read(text, nanos)) continue;
    last_ = i;
    anyTime_ = anyTime_ || forms_[i].hasTime();
    const std::string &group = forms_[i].ambiguousGroup();
    if (group.empty()) return Reading::Date;
    // The other open forms of its group: do they read it, and the same way?
    bool othersOpen = false;
    for (size_t k = i + 1; k < forms_.size(); ++k) {
      if (!open_[k] || forms_[k].ambiguousGroup() != group) continue;
      othersOpen = true;
      int64_t other = 0;
      if (forms_[k].Read(text, other)) {
        // With month and day equal, as in 05/05/2024, both orders give one instant, so the text is
        // a plain date and settles nothing.
        if (other == nanos) return Reading::Date;
        otherNanos = other;
        twoWaysGroup_ = group;
        return Reading::TwoWays;
      }
    }
    bool earlierOpen = false;  // i is the first open one read: an earlier one, open, did not read it
    for (size_t k = 0; k < i; ++k) earlierOpen = earlierOpen || (open_[k] && forms_[k].ambiguousGroup() == group);
    if (!othersOpen && !earlierOpen) return Reading::Date;  // settled before
    // From here on a text that only the closed forms read is NotDate. If a group holds the
    // month-first form and then the day-first one, 25/12/2024 fails the first, is read by the
    // second and closes the first, with settledOnOther_ true; 12/25/2024 closes the second and
    // leaves it false.
    for (size_t k = 0; k < forms_.size(); ++k) {
      if (k != i && forms_[k].ambiguousGroup() == group) open_[k] = false;
    }
    settledOnOther_ = earlierOpen;
    return Reading::Settled;
  }
  return Reading::NotDate;
}

// Lists the forms still open at the time of the call, so it has to be asked before a later value
// settles the group and closes all but one.
std::string DateColumn::twoWaysForms() const {
  std::string forms;
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (!open_[i] || forms_[i].ambiguousGroup().empty() || forms_[i].ambiguousGroup() != twoWaysGroup_) continue;
    forms += (forms.empty() ? "" : " or ") + forms_[i].format();
  }
  return forms;
}

// Leaves out the forms a settled group has closed. ISO dates are read apart from these forms, so
// the list does not speak for them.
std::string DateColumn::formsOpen() const {
  std::string forms;
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (open_[i]) forms += (forms.empty() ? "" : ", ") + forms_[i].format();
  }
  return forms;
}

}  // namespace quorvane::tool
