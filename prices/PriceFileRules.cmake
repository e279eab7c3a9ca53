# Writes PriceFileRules.h from tools/price-file-rules.json, the one table of
# the rules by which a price file is read, which the Python package loads too.
# The header holds the tables as constant arrays; a change to the JSON
# reconfigures the build and so rewrites the header.
#
#   quorvane_write_price_file_rules(JSON_FILE HEADER_FILE)
#
# Run as a script, it writes one header and ends (r/bootstrap does, for the
# R package, which has no CMake build):
#
#   cmake -DJSON_FILE=tools/price-file-rules.json -DHEADER_FILE=out/prices/PriceFileRules.h \
#         -P prices/PriceFileRules.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)  # the project's policies, which a script does not inherit
endif()

# A JSON string as a C++ string literal: backslashes and quotes escaped;
# other bytes (UTF-8 included) as they are.
function(_quorvane_cxx_literal text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Appends an item to a string of items (not a CMake list: an item may hold a semicolon).
function(_quorvane_join var separator item)
  if("${${var}}" STREQUAL "")
    set(${var} "${item}" PARENT_SCOPE)
  else()
    set(${var} "${${var}}${separator}${item}" PARENT_SCOPE)
  endif()
endfunction()

# Hexadecimal digits as a literal of those bytes, with its length.
function(_quorvane_bytes_literal hex out)
  string(LENGTH "${hex}" digits)
  math(EXPR count "${digits} / 2")
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "std::string_view(\"${escaped}\", ${count})" PARENT_SCOPE)
endfunction()

# The strings of a JSON array, as a list of literals joined by ", ".
function(_quorvane_string_array json out)
  string(JSON count LENGTH "${json}")
  set(joined "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${json}" ${i})
      _quorvane_cxx_literal("${item}" literal)
      _quorvane_join(joined ", " "${literal}")
    endforeach()
  endif()
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The array of strings at the keys ARGN of `json`, as C++ literals joined by ", ".
function(_quorvane_strings_at out json)
  string(JSON section GET "${json}" ${ARGN})
  _quorvane_string_array("${section}" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(quorvane_write_price_file_rules json_file header_file)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${json_file}")
  endif()
  file(READ "${json_file}" rules)

  _quorvane_strings_at(missing "${rules}" missing_values words)

  string(JSON section GET "${rules}" delimiters characters)
  string(JSON count LENGTH "${section}")
  math(EXPR last "${count} - 1")
  set(delimiters "")
  foreach(i RANGE ${last})
    string(JSON character GET "${section}" ${i})
    if(character STREQUAL "\t")
      _quorvane_join(delimiters ", " "'\\t'")
    else()
      _quorvane_join(delimiters ", " "'${character}'")
    endif()
  endforeach()

  _quorvane_strings_at(asSpace "${rules}" column_names as_space)
  string(JSON price GET "${rules}" column_names price)
  _quorvane_cxx_literal("${price}" price)
  _quorvane_strings_at(symbols "${rules}" column_names symbol)
  _quorvane_strings_at(times "${rules}" column_names time)
  _quorvane_strings_at(enclosing "${rules}" column_names enclosing)
  foreach(kind date time)
    foreach(how holding named)
      _quorvane_strings_at(${kind}_${how} "${rules}" column_names ${kind}_like ${how})
    endforeach()
  endforeach()
  _quorvane_strings_at(currency "${rules}" currency signs)
  string(JSON comment GET "${rules}" before_the_header comment)
  _quorvane_cxx_literal("${comment}" comment)

  string(JSON section GET "${rules}" thousands separators)
  string(JSON count LENGTH "${section}")
  math(EXPR last "${count} - 1")
  set(thousands "")
  foreach(i RANGE ${last})
    string(JSON name MEMBER "${section}" ${i})
    string(JSON mark GET "${section}" "${name}")
    _quorvane_cxx_literal("${name}" name)
    _quorvane_cxx_literal("${mark}" mark)
    _quorvane_join(thousands ", " "{${name}, ${mark}}")
  endforeach()

  _quorvane_strings_at(months "${rules}" months names)

  string(JSON section GET "${rules}" date_forms forms)
  string(JSON count LENGTH "${section}")
  math(EXPR last "${count} - 1")
  set(forms "")
  foreach(i RANGE ${last})
    string(JSON format GET "${section}" ${i} format)
    string(JSON group ERROR_VARIABLE noGroup GET "${section}" ${i} ambiguous)
    if(noGroup)
      set(group "")
    endif()
    _quorvane_cxx_literal("${format}" format)
    _quorvane_cxx_literal("${group}" group)
    _quorvane_join(forms ", " "{${format}, ${group}}")
  endforeach()
  _quorvane_strings_at(timeForms "${rules}" date_forms time_forms)

  foreach(kind compressed refused encodings)
    string(JSON section GET "${rules}" not_text ${kind})
    string(JSON count LENGTH "${section}")
    math(EXPR last "${count} - 1")
    set(entries "")
    foreach(i RANGE ${last})
      string(JSON magic GET "${section}" ${i} magic)
      _quorvane_bytes_literal("${magic}" magic)
      if(kind STREQUAL "compressed")
        string(JSON text GET "${section}" ${i} name)
      elseif(kind STREQUAL "refused")
        string(JSON text GET "${section}" ${i} message)
      else()
        string(JSON text GET "${section}" ${i} encoding)
      endif()
      _quorvane_cxx_literal("${text}" text)
      _quorvane_join(entries ",\n    " "{${magic}, ${text}}")
    endforeach()
    set(${kind} "${entries}")
  endforeach()
  string(JSON binary GET "${rules}" not_text binary_message)
  _quorvane_cxx_literal("${binary}" binary)

  set(text "// Written by PriceFileRules.cmake from tools/price-file-rules.json: change the rules there.
#ifndef QUORVANE_TOOLS_PRICE_FILE_RULES_H
#define QUORVANE_TOOLS_PRICE_FILE_RULES_H

#include <string_view>

namespace quorvane::tool::rules {

// Words that stand for a missing price, lower case, compared without regard to ASCII case.
inline constexpr std::string_view kMissingWords[] = {${missing}};

// The delimiters found from the header line, in the order of preference.
inline constexpr char kDelimiters[] = {${delimiters}};

// Column names: characters read as a space; the price's name; the names of symbol and time columns.
inline constexpr std::string_view kColumnNameAsSpace[] = {${asSpace}};
inline constexpr std::string_view kPriceColumnName = ${price};
inline constexpr std::string_view kSymbolColumnNames[] = {${symbols}};
inline constexpr std::string_view kTimeColumnNames[] = {${times}};
// The pair of marks a column name may be enclosed in (<CLOSE>), ignored when names are compared.
inline constexpr std::string_view kColumnNameEnclosing[] = {${enclosing}};
// Columns named like a date or a time: by a word their name holds, or by the whole name.
inline constexpr std::string_view kDateColumnWords[] = {${date_holding}};
inline constexpr std::string_view kDateColumnNames[] = {${date_named}};
inline constexpr std::string_view kTimeColumnWords[] = {${time_holding}};
inline constexpr std::string_view kTimeLikeColumnNames[] = {${time_named}};

// Currency signs a price may carry before or after its number (UTF-8), longer ones first.
inline constexpr std::string_view kCurrencySigns[] = {${currency}};

// Lines before the header that start with this are comments.
inline constexpr std::string_view kCommentMark = ${comment};

// --thousands: the name a user types, and the mark it stands for (UTF-8).
struct ThousandsMark {
  std::string_view name, mark;
};
inline constexpr ThousandsMark kThousandsMarks[] = {${thousands}};

// English month names, in full, lower case.
inline constexpr std::string_view kMonthNames[] = {${months}};

// The date forms, strptime-style; forms of one nonempty ambiguous group read the same text two ways.
struct DateFormRule {
  std::string_view format, ambiguousGroup;
};
inline constexpr DateFormRule kDateForms[] = {${forms}};
inline constexpr std::string_view kTimeForms[] = {${timeForms}};

// Files known by their first bytes.
struct Magic {
  std::string_view bytes, what;  // what: the compression's name, the refusal's message, the encoding
};
inline constexpr Magic kCompressed[] = {
    ${compressed}};
inline constexpr Magic kRefused[] = {
    ${refused}};
inline constexpr Magic kEncodings[] = {
    ${encodings}};
inline constexpr std::string_view kBinaryMessage = ${binary};

}  // namespace quorvane::tool::rules

#endif
")
  file(CONFIGURE OUTPUT "${header_file}" CONTENT "${text}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT JSON_FILE OR NOT HEADER_FILE)
    message(FATAL_ERROR "PriceFileRules.cmake: give -DJSON_FILE=... -DHEADER_FILE=... before -P")
  endif()
  quorvane_write_price_file_rules("${JSON_FILE}" "${HEADER_FILE}")
endif()
