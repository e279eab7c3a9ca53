#include "prices/CsvFields.h"

#include <csv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "prices/PriceFileRules.h"
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

namespace {

// libcsv grows a field's buffer through this: a field longer than a row may
// be is refused there, before it takes the memory.
void *BoundedRealloc(void *block, size_t size) {
  if (size > kMaxRowBytes + 4096) return nullptr;
  return std::realloc(block, size);
}

int IsSpaceOnly(unsigned char c) { return c == ' '; }

std::string RowTooLong(const char *what) {
  return std::string(what) + " longer than " + std::to_string(kMaxRowBytes) +
         " bytes (1 MiB): is this a CSV file of prices?";
}

// Control characters that no text file of prices holds (tab, CR, LF and form
// feed aside).
bool IsBinaryByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n' && byte != '\f') || byte == 0x7F;
}

}  // namespace

struct CsvFieldReader::State {
  std::string source;
  RowSink sink;
  csv_parser parser{};
  char delimiter = 0;
  bool delimiterKnown = false;
  std::string firstLine;  // held until the delimiter is found from it

  // Before the header: lines to skip outright (--skip-rows), and a title
  // line held, with the blank lines after it as they came, until the line
  // after them shows whether it was one.
  size_t skipRows = 0;
  bool endingReturn = false;  // a skipped line ended in CR at the end of a piece: an LF next is its own
  bool holdingTitle = false;
  std::string held;
  size_t titleSize = 0;
  int64_t heldLines = 0;

  // Where the reading is. Lines end at LF, CRLF or a lone CR.
  int64_t line = 1;
  int64_t fieldLine = 1;  // where the next field starts, once fieldStartKnown
  bool fieldStartKnown = false;
  bool lastWasCarriageReturn = false;
  bool anyText = false;

  // The current row: its fields one after another, and the line each starts
  // on. The row's bytes live in one buffer of the longest row's size, so that
  // a field is added with one copy.
  std::unique_ptr<char[]> rowText{new char[kMaxRowBytes]};
  size_t rowSize = 0;
  std::vector<CsvRow::Mark> marks;  // the first fieldCount, kept from row to row
  size_t fieldCount = 0;

  std::exception_ptr failure;  // thrown inside libcsv's callbacks, rethrown once it returns

  void Fail(const char *kind, int64_t atLine, const std::string &message) {
    throw InputError(AtLine(source, atLine, message), kind);
  }

  void AddField(const char *data, size_t length) {
    const int64_t start = fieldLine;
    // The next field, after this one's delimiter, starts on this line; after
    // a row's end, on the next line that holds anything.
    fieldLine = line;
    if (rowSize + length + fieldCount >= kMaxRowBytes) {
      Fail("too-long", fieldCount == 0 ? start : marks.front().line, RowTooLong("a row"));
    }
    std::memcpy(rowText.get() + rowSize, data, length);
    rowSize += length;
    if (fieldCount == marks.size()) marks.emplace_back();
    CsvRow::Mark &mark = marks[fieldCount++];
    mark.end = rowSize;
    mark.line = start;
  }

  void EndRow() {
    CsvRow row;
    row.text_ = rowText.get();
    row.marks_ = marks.data();
    row.count_ = fieldCount;
    rowSize = 0;
    fieldCount = 0;
    sink(row);
  }

  static void OnField(void *data, size_t length, void *self) {
    State &state = *static_cast<State *>(self);
    if (state.failure) return;
    try {
      state.AddField(data ? static_cast<const char *>(data) : "", length);
    } catch (...) {
      state.failure = std::current_exception();
    }
  }

  static void OnRowEnd(int, void *self) {
    State &state = *static_cast<State *>(self);
    state.fieldStartKnown = false;
    if (state.failure) return;
    try {
      state.EndRow();
    } catch (...) {
      // Nothing may unwind through libcsv.
      state.failure = std::current_exception();
    }
  }

  void ThrowIfFailed() {
    if (failure) std::rethrow_exception(failure);
  }

  void FailOnParser(bool atEnd) {
    const int code = csv_error(&parser);
    const int64_t at = fieldStartKnown ? fieldLine : line;
    if (code == CSV_ENOMEM && csv_get_buffer_size(&parser) + 4096 >= kMaxRowBytes) {
      Fail("too-long", at, RowTooLong("a row"));
    } else if (code == CSV_ENOMEM || code == CSV_ETOOBIG) {
      throw std::bad_alloc();
    } else if (atEnd) {
      Fail("csv", at, "malformed CSV: a quoted field that starts here is never closed");
    } else {
      Fail("csv", at,
           "malformed CSV: a quote inside a field that is not quoted, or text after a closing quote "
           "(quote the whole field, and double each quote inside it)");
    }
  }

  // One line, or the part of it that a piece of the source holds, to libcsv.
  void ParseLine(std::string_view text) {
    if (!fieldStartKnown) {
      for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          fieldStartKnown = true;
          anyText = true;
          fieldLine = line;
          break;
        }
      }
    }
    const size_t parsed = csv_parse(&parser, text.data(), text.size(), OnField, OnRowEnd, this);
    ThrowIfFailed();
    if (parsed != text.size()) FailOnParser(false);
  }

  void FeedLines(std::string_view bytes) {
    if (lastWasCarriageReturn && !bytes.empty() && bytes.front() == '\n') {
      // The LF of a CRLF split between two pieces: the line is already counted.
      ParseLine(bytes.substr(0, 1));
      bytes.remove_prefix(1);
    }
    lastWasCarriageReturn = false;
    const char *const end = bytes.data() + bytes.size();
    const char *nextLineFeed = nullptr, *nextReturn = nullptr;  // found once, used until passed
    const char *at = bytes.data();
    while (at < end) {
      if (nextLineFeed < at) {
        nextLineFeed = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (nextLineFeed == nullptr) nextLineFeed = end;
      }
      if (nextReturn < at) {
        nextReturn = static_cast<const char *>(std::memchr(at, '\r', static_cast<size_t>(end - at)));
        if (nextReturn == nullptr) nextReturn = end;
      }
      const char *stop = std::min(nextLineFeed, nextReturn);
      if (stop == end) {
        ParseLine(std::string_view(at, static_cast<size_t>(end - at)));
        break;
      }
      ++stop;
      if (*(stop - 1) == '\r') {
        if (stop < end && *stop == '\n') {
          ++stop;
        } else if (stop == end) {
          lastWasCarriageReturn = true;
        }
      }
      ParseLine(std::string_view(at, static_cast<size_t>(stop - at)));
      ++line;
      at = stop;
    }
  }

  // A first line with control bytes in it is no CSV file: UTF-16 without its
  // byte-order mark (every other byte zero), or binary data.
  void CheckTextOfFirstLine(std::string_view text) {
    const auto binary = std::find_if(text.begin(), text.end(), IsBinaryByte);
    if (binary == text.end()) return;
    size_t zerosEven = 0, zerosOdd = 0;
    const size_t sample = std::min<size_t>(firstLine.size(), 200) & ~size_t{1};
    for (size_t i = 0; i < sample; ++i) (i % 2 == 0 ? zerosEven : zerosOdd) += firstLine[i] == '\0';
    const size_t half = sample / 2;
    if (sample >= 4 && ((zerosEven == half && zerosOdd == 0) || (zerosOdd == half && zerosEven == 0))) {
      throw InputError(source +
                           ": UTF-16 text without a byte-order mark: save it as UTF-8, or as UTF-16 with "
                           "its byte-order mark",
                       "not-text");
    }
    throw InputError(source + ": " + std::string(rules::kBinaryMessage), "not-text");
  }

  void FindDelimiter() {
    CheckTextOfFirstLine(firstLine);
    char found = delimiter;
    if (found == 0) {
      found = rules::kDelimiters[0];
      size_t best = sizeof rules::kDelimiters;
      bool quoted = false;
      for (char c : firstLine) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        const char *at = std::find(std::begin(rules::kDelimiters), std::end(rules::kDelimiters), c);
        const auto rank = static_cast<size_t>(at - std::begin(rules::kDelimiters));
        if (rank < best) {
          best = rank;
          found = c;
        }
      }
    }
    delimiter = found;
    csv_set_delim(&parser, static_cast<unsigned char>(found));
    if (found == '\t') csv_set_space_func(&parser, IsSpaceOnly);
    delimiterKnown = true;
    const std::string header = std::move(firstLine);
    firstLine.clear();
    FeedLines(header);
  }

  static bool IsBlankLine(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
  }

  // Whether the line holds one of the delimiters outside quotes.
  bool HoldsDelimiter(std::string_view text) const {
    bool quoted = false;
    for (char c : text) {
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (delimiter != 0 ? c == delimiter
                         : std::find(std::begin(rules::kDelimiters), std::end(rules::kDelimiters), c) !=
                               std::end(rules::kDelimiters)) {
        return true;
      }
    }
    return false;
  }

  static bool HoldsLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
  }

  // The line end at bytes[0] taken off (CR, LF or CRLF), and counted.
  std::string TakeLineEnd(std::string_view &bytes) {
    const char end = bytes.front();
    bytes.remove_prefix(1);
    ++line;
    if (end != '\r') return "\n";
    if (bytes.empty()) {
      endingReturn = true;
      return "\r";
    }
    if (bytes.front() != '\n') return "\r";
    bytes.remove_prefix(1);
    return "\r\n";
  }

  // A whole line before the header, in firstLine, its end at bytes[0]:
  // skipped (true), or the header that the delimiter is found from.
  // No title after all: the held line is the first, as it came, and the
  // lines held after it are read again from there.
  void ReadHeldLinesAsData() {
    std::string after = held.substr(titleSize) + firstLine;
    firstLine = held.substr(0, titleSize);
    line -= heldLines;
    held.clear();
    FindDelimiter();
    FeedLines(after);
  }

  bool SkipBeforeHeader(std::string_view &bytes) {
    const std::string_view text = firstLine;
    if (skipRows > 0 || text.substr(0, rules::kCommentMark.size()) == rules::kCommentMark) {
      if (skipRows > 0) --skipRows;
      TakeLineEnd(bytes);
      firstLine.clear();
      return true;
    }
    if (holdingTitle) {
      if (IsBlankLine(text)) {
        held += firstLine + TakeLineEnd(bytes);
        ++heldLines;
        firstLine.clear();
        return true;
      }
      holdingTitle = false;
      if (HoldsDelimiter(text) && HoldsLetter(text)) return false;  // the header, after a title
      ReadHeldLinesAsData();
      return false;
    }
    if (delimiter == 0 && !IsBlankLine(text) && !HoldsDelimiter(text) && HoldsLetter(text)) {
      // A line of one field with words in it: a title, if the next line
      // holds the delimiter.
      holdingTitle = true;
      titleSize = firstLine.size();
      held = firstLine + TakeLineEnd(bytes);
      heldLines = 1;
      firstLine.clear();
      return true;
    }
    return false;
  }

  void Text(std::string_view bytes) {
    while (!delimiterKnown) {
      if (endingReturn && !bytes.empty()) {
        endingReturn = false;
        if (bytes.front() == '\n') {
          if (holdingTitle) held += '\n';
          bytes.remove_prefix(1);
        }
      }
      const size_t lineEnd = bytes.find_first_of("\r\n");
      const size_t take = lineEnd == std::string_view::npos ? bytes.size() : lineEnd;
      if (firstLine.size() + take > kMaxRowBytes) {
        CheckTextOfFirstLine(std::string_view(firstLine).substr(0, 4096));
        Fail("too-long", line, RowTooLong(line == 1 ? "a first line" : "a line before the header"));
      }
      firstLine.append(bytes.substr(0, take));
      if (firstLine.size() >= 4096 || lineEnd != std::string_view::npos) {
        CheckTextOfFirstLine(std::string_view(firstLine).substr(0, 4096));
      }
      bytes.remove_prefix(take);
      if (lineEnd == std::string_view::npos) return;
      if (SkipBeforeHeader(bytes)) continue;
      if (!delimiterKnown) FindDelimiter();
    }
    FeedLines(bytes);
  }

  void Finish() {
    if (holdingTitle) {
      // A file of one line with words, and blank lines: no title after all.
      holdingTitle = false;
      ReadHeldLinesAsData();
    }
    if (!delimiterKnown) FindDelimiter();
    const int status = csv_fini(&parser, OnField, OnRowEnd, this);
    ThrowIfFailed();
    if (status != 0) FailOnParser(true);
  }
};

CsvFieldReader::CsvFieldReader(std::string sourceName, char delimiter, RowSink sink, size_t skipRows)
    : state_(new State) {
  state_->source = std::move(sourceName);
  state_->skipRows = skipRows;
  state_->delimiter = delimiter;
  state_->sink = std::move(sink);
  if (csv_init(&state_->parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
  csv_set_realloc_func(&state_->parser, BoundedRealloc);
  // A field's buffer grows 64 KiB at a time rather than 128 bytes, so that a
  // long field (up to the row limit) is not copied thousands of times.
  csv_set_blk_size(&state_->parser, size_t{1} << 16);
}

CsvFieldReader::~CsvFieldReader() { csv_free(&state_->parser); }

void CsvFieldReader::Text(std::string_view text) { state_->Text(text); }
void CsvFieldReader::Finish() { state_->Finish(); }
char CsvFieldReader::delimiter() const { return state_->delimiter; }
int64_t CsvFieldReader::line() const { return state_->line; }
bool CsvFieldReader::anyText() const { return state_->anyText; }

}  // namespace quorvane::tool
