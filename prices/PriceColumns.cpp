/*
 * Decides what a header name means by comparing it with the lists in the rules, and words the
 * columns for messages. The name tests share one normal form: BareName strips blanks and one pair
 * of enclosing marks, and Folded evens out case and separators. Symbol and time names must match a
 * listed name as a whole, while the "like" tests also accept a listed word anywhere in the name.
 * Nothing here keeps state between calls.
 */
#include "prices/PriceColumns.h"

#include <algorithm>
#include <cctype>

#include "prices/PriceFileRules.h"
#include "prices/PriceNumber.h"
#include "prices/ReaderMessages.h"

namespace quorvane::tool {

namespace {

// One byte in gives one byte out, so folding never changes a name's length. Entries of the rules'
// list longer than one byte are passed over.
char Folded(char c) {
  for (std::string_view space : rules::kColumnNameAsSpace) {
    if (space.size() == 1 && space[0] == c) return ' ';
  }
  // The cast is needed because tolower is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool NamedLikeOneOf(std::string_view name, const std::string_view *names, size_t count) {
  return std::any_of(names, names + count, [&](std::string_view known) { return SameColumnName(name, known); });
}

// The name without blanks around it, nor the marks that enclose it (<CLOSE>).
std::string_view BareName(std::string_view name) {
  // The result is a view into the caller's text, so it lasts only as long as that text does.
  name = TrimBlanks(name);
  const std::string_view open = rules::kColumnNameEnclosing[0], close = rules::kColumnNameEnclosing[1];
  // The length test keeps the two marks from overlapping. "<CLOSE>" has 7 characters, and the 5
  // between the marks are kept. Blanks inside the marks go too, but a second pair of marks would
  // stay.
  if (name.size() >= open.size() + close.size() && name.substr(0, open.size()) == open &&
      name.substr(name.size() - close.size()) == close) {
    name = TrimBlanks(name.substr(open.size(), name.size() - open.size() - close.size()));
  }
  return name;
}

// Named like one of `names`, or holding one of `words` (in any case).
bool NameHoldsOrIs(std::string_view name, const std::string_view *words, size_t wordCount,
                   const std::string_view *names, size_t nameCount) {
  if (NamedLikeOneOf(name, names, nameCount)) return true;
  std::string folded(BareName(name));
  for (char &c : folded) c = Folded(c);
  // Only the name is folded, not the words, so a word in the rules must be in lower case to be
  // found. It may match inside a longer word.
  return std::any_of(words, words + wordCount,
                     [&](std::string_view word) { return folded.find(word) != std::string::npos; });
}

}  // namespace

bool SameColumnName(std::string_view a, std::string_view b) {
  a = BareName(a);
  b = BareName(b);
  // Lengths can be compared before any folding, since Folded keeps them.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

bool IsSymbolColumnName(std::string_view name) {
  return NamedLikeOneOf(name, std::data(rules::kSymbolColumnNames), std::size(rules::kSymbolColumnNames));
}

bool IsTimeColumnName(std::string_view name) {
  return NamedLikeOneOf(name, std::data(rules::kTimeColumnNames), std::size(rules::kTimeColumnNames));
}

bool IsDateLikeColumnName(std::string_view name) {
  return NameHoldsOrIs(name, std::data(rules::kDateColumnWords), std::size(rules::kDateColumnWords),
                       std::data(rules::kDateColumnNames), std::size(rules::kDateColumnNames));
}

bool IsTimeLikeColumnName(std::string_view name) {
  return NameHoldsOrIs(name, std::data(rules::kTimeColumnWords), std::size(rules::kTimeColumnWords),
                       std::data(rules::kTimeLikeColumnNames), std::size(rules::kTimeLikeColumnNames));
}

bool IsMissingPrice(std::string_view text) {
  text = TrimBlanks(text);
  char folded[8];
  // A longer text cannot be a missing word, so the lookup needs no allocation. A rules' word of
  // more than 8 bytes would never match.
  if (text.size() > sizeof folded) return false;
  for (size_t i = 0; i < text.size(); ++i)
    folded[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  const std::string_view word(folded, text.size());
  // The listed words must be in lower case, like the folded text. An empty text has no test of its
  // own: it is looked up as an empty word.
  return std::find(std::begin(rules::kMissingWords), std::end(rules::kMissingWords), word) !=
         std::end(rules::kMissingWords);
}

// Returns every match in ascending order, and nothing when there is none, so callers can tell a
// missing name from a repeated one.
std::vector<size_t> FindColumns(const std::vector<std::string> &header, std::string_view name) {
  std::vector<size_t> found;
  for (size_t i = 0; i < header.size(); ++i) {
    if (SameColumnName(header[i], name)) found.push_back(i);
  }
  return found;
}

std::string ColumnName(const std::vector<std::string> &header, size_t column) {
  std::string name = "column " + std::to_string(column + 1);
  // An index past the header, or an empty header, gives the number alone.
  if (column < header.size()) name += " (" + Quoted(header[column]) + ")";
  return name;
}

std::string ColumnNames(const std::vector<std::string> &header, const std::vector<size_t> &columns) {
  std::string names = "columns ";
  for (size_t i = 0; i < columns.size(); ++i) {
    // The word "and" goes before the last column only: for indexes 0, 1 and 3 the result starts
    // "columns 1", then ", 2", then " and 4".
    if (i > 0) names += i + 1 == columns.size() ? " and " : ", ";
    names += std::to_string(columns[i] + 1);
    if (columns[i] < header.size()) names += " (" + Quoted(header[columns[i]]) + ")";
  }
  return names;
}

std::string ColumnList(const std::vector<std::string> &header) {
  std::string list;
  // Each name is cut to 40 bytes before escaping, so one very long field cannot swamp the message.
  // The number of names is not limited.
  for (const std::string &name : header) list += (list.empty() ? "" : ", ") + Escaped(name.substr(0, 40));
  return list;
}

}  // namespace quorvane::tool
