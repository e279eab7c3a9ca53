// A price file's text as rows of fields, as CSV writes them: the delimiter
// found from the first line, quoted fields, CR, LF or CRLF line ends, and the
// line each field starts on, for messages. libcsv does the quoting rules.
#ifndef QUORVANE_TOOLS_CSV_FIELDS_H
#define QUORVANE_TOOLS_CSV_FIELDS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::tool {

// The longest row (and so the longest field) that is read, in bytes.
constexpr size_t kMaxRowBytes = size_t{1} << 20;

// One row as it has just been read; valid during the call that gives it.
class CsvRow {
 public:
  size_t size() const { return count_; }
  std::string_view Field(size_t i) const {
    const size_t begin = i == 0 ? 0 : marks_[i - 1].end;
    return std::string_view(text_ + begin, marks_[i].end - begin);
  }
  int64_t LineOf(size_t i) const { return marks_[i].line; }

 private:
  friend class CsvFieldReader;
  struct Mark {
    size_t end;
    int64_t line;
  };
  const char *text_ = nullptr;
  const Mark *marks_ = nullptr;
  size_t count_ = 0;
};

// Takes the rows. An exception it throws stops the reading, and comes out of
// the CsvFieldReader call that was feeding the text.
using RowSink = std::function<void(const CsvRow &row)>;

class CsvFieldReader {
 public:
  // delimiter 0: found from the header line, the first of the rules'
  // delimiters (comma, semicolon, tab, |) that it holds outside quotes.
  // Before the header: skipRows lines are skipped, then comment lines (#),
  // and a title line (words and no delimiter) above a line with one.
  CsvFieldReader(std::string sourceName, char delimiter, RowSink sink, size_t skipRows = 0);
  ~CsvFieldReader();
  CsvFieldReader(const CsvFieldReader &) = delete;
  CsvFieldReader &operator=(const CsvFieldReader &) = delete;

  // Throw InputError for text that is not CSV, and what the sink throws.
  void Text(std::string_view text);
  void Finish();

  char delimiter() const;  // once the first line has been read
  int64_t line() const;    // where the reading is
  bool anyText() const;    // whether the source held anything but blank lines

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorvane::tool

#endif
