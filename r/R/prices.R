#' Read a price file with the quorvane command's own reader
#'
#' Reads a CSV file of prices by the rules of the `quorvane` command: the
#' package holds the same price reader (its C interface,
#' `quorvane_prices.h`), so the rows, the dates, the limits and the refusals
#' are the command's and the Python package's. A gzip or zstd file is read
#' through its decompressor; UTF-8, or UTF-16 with a byte-order mark; comma,
#' semicolon, tab or `|` separated, found from the header line; a price that
#' could be read two ways, dates out of order and dates in no known form are
#' refused, never guessed.
#'
#' The arguments are the command's reading flags, named as the Python
#' package's `read_prices()` names them: `--column` is `column`, `--by` is
#' `by`, `--no-header --column N` is `header = FALSE, column = N`,
#' `--date-format` is `date_format`, `--skip-rows` is `skip_rows`, and so on.
#'
#' Each price is the double nearest to its text (the command computes on the
#' float nearest to that double, as [phasor()] does with it). A missing price
#' (an empty field, `NA`, `null`, `N/A`, `-`, FRED's `.`, ...) is NA. The
#' dates are the reader's nanoseconds since 1970 UTC as POSIXct seconds, the
#' double nearest to each: about a quarter of a microsecond apart in this
#' century, so date-times closer than that share an index value.
#'
#' @param path The file: a path (`~` expanded), a connection (read to its end
#'   as bytes, opened and closed here when it is not open), or a raw vector of
#'   the file's bytes (`charToRaw(text)` for a text). A compressed file is
#'   read through its decompressor whichever way it comes; messages name a
#'   connection by its description and a raw vector `<raw>`.
#' @param column The price column: its name (`"adj close"` finds
#'   `Adj_Close`) or its number from 1. By default `close`, a column whose
#'   name holds it, else the one numeric column; with `header = FALSE`, its
#'   number.
#' @param by The column naming the symbol: each symbol's rows are a series
#'   of their own.
#' @param delimiter The field delimiter, one character, instead of the one
#'   found from the header line.
#' @param decimal_comma The decimal mark: `TRUE` a comma, `FALSE` a point;
#'   `NA` (the default) lets the file's own prices settle it, and a price
#'   read two ways is refused.
#' @param thousands The grouping mark of numbers grouped in thousands: `","`,
#'   `"."`, `"'"`, `"space"` or `"nnbsp"` (the narrow no-break space).
#' @param header `FALSE` for a file without a header row: `column` is then
#'   the price's number.
#' @param date_format The dates' form, strptime-style (`"%d/%m/%Y"`), or
#'   `"epoch-s"`, `"epoch-ms"`, `"epoch-us"`, `"epoch-ns"`, `"excel"`.
#' @param newest_first `TRUE` for rows that run newest first: their dates
#'   must fall all the way.
#' @param sort `TRUE` to read rows in any order and put them in time order.
#' @param strict `TRUE` to refuse missing and infinite prices.
#' @param skip_rows Lines to skip before the header (a title, notes).
#' @return An `xts` series of one column, named after the price column, on
#'   the file's date-times (POSIXct, time zone UTC) in time order. A file
#'   without a date column gives a `zoo` series on the rows' numbers, 1 to
#'   the count of rows, oldest first (xts indexes only times). With `by`, a
#'   list of such series, one a symbol, named after the symbols, in the
#'   order they first appear.
#' @section Errors:
#'   A file the command refuses raises a condition of class
#'   `quorvane_price_file_error` (and `quorvane_error`), whose message is the
#'   reader's, naming the file, the line and the column at fault and the
#'   argument that settles it (`thousands = "."`, `sort = TRUE`), and whose
#'   fields give them apart: `file`, `line`, `column`, `column_name`,
#'   `before_line` (an earlier line the message names), `kind` (a stable
#'   name of the fault: `not-a-date`, `ambiguous-number`, `out-of-order`,
#'   ...), `flag` (the command's flag) and `argument` (as an argument here),
#'   and `command_message`, the message in the command's words; a field the
#'   fault has not is NA. Arguments that cannot be taken raise a
#'   `quorvane_argument_error`.
#' @seealso [quorvane()] for the indicators of what it reads.
#' @examples
#' path <- tempfile(fileext = ".csv")
#' writeLines(c("Date;Close", "23.12.2026;1.234,5", "22.12.2026;1.240,25"), path)
#' read_prices(path, thousands = ".", newest_first = TRUE)
#'
#' writeLines(c("Date,Close", "2024-01-01,1", "2024-01-03,3", "2024-01-02,2"), path)
#' tryCatch(read_prices(path), quorvane_price_file_error = function(e) e$line)
#' read_prices(path, sort = TRUE)
#' @export
read_prices <- function(path, column = NULL, by = NULL, delimiter = NULL, decimal_comma = NA, thousands = NULL,
                        header = TRUE, date_format = NULL, newest_first = FALSE, sort = FALSE, strict = FALSE,
                        skip_rows = 0) {
  call <- sys.call()
  options <- price_options(column, by, delimiter, decimal_comma, thousands, header, date_format, newest_first,
                           sort, strict, skip_rows, call)
  if (is.raw(path)) {
    source <- path
    name <- "<raw>"
  } else if (inherits(path, "connection")) {
    name <- summary(path)$description
    source <- connection_bytes(path)
  } else if (is.character(path) && length(path) == 1L && !is.na(path)) {
    source <- path.expand(path)
    name <- source
  } else {
    argument_error("`path` must be one file name, a connection or a raw vector", call)
  }
  table <- .Call(C_quorvane_read_prices, source, name, options)
  if (!is.null(table$error)) price_file_error(table$error, name, call)
  rows <- length(table$values)
  if (rows == 0L) {
    price_file_error(list(message = sprintf("%s: a header and no rows of prices", name), kind = "empty"), name, call)
  }
  series_of_table(table, newest_first)
}

# All the bytes of a connection, from where it stands to its end: opened (as
# binary) and closed here if it is not open, else left open where it ends.
connection_bytes <- function(connection) {
  if (!isOpen(connection)) {
    open(connection, "rb")
    on.exit(close(connection))
  }
  chunks <- list()
  repeat {
    chunk <- readBin(connection, "raw", n = 1048576L)
    if (length(chunk) == 0L) break
    chunks[[length(chunks) + 1L]] <- chunk
  }
  if (length(chunks) == 0L) raw() else unlist(chunks, use.names = FALSE)
}

# The arguments as the reader's options, checked as the command checks its
# flags (the reader itself refuses the combinations it cannot read).
price_options <- function(column, by, delimiter, decimal_comma, thousands, header, date_format, newest_first,
                          sort, strict, skip_rows, call) {
  one_string <- function(value, name, what) {
    if (!is.null(value) && (!is.character(value) || length(value) != 1L || is.na(value))) {
      argument_error(sprintf("`%s` must be %s, or NULL", name, what), call)
    }
    value
  }
  yes_or_no <- function(value, name) {
    if (!is.logical(value) || length(value) != 1L || is.na(value)) {
      argument_error(sprintf("`%s` must be TRUE or FALSE", name), call)
    }
    value
  }
  header <- yes_or_no(header, "header")
  options <- list(by = one_string(by, "by", "the name of the symbols' column"),
                  thousands = one_string(thousands, "thousands", "a grouping mark (\",\", \".\", \"'\", \"space\" or \"nnbsp\")"),
                  date_format = one_string(date_format, "date_format", "one form of the dates"),
                  no_header = !header, newest_first = yes_or_no(newest_first, "newest_first"),
                  sort = yes_or_no(sort, "sort"), strict = yes_or_no(strict, "strict"))
  if (is.numeric(column) && length(column) == 1L && !is.na(column)) {
    if (column < 1 || column != trunc(column) || column > .Machine$integer.max) {
      argument_error(sprintf("`column` must be the price column's number from 1, not %s", shortest(column)), call)
    }
    options$column_number <- column
  } else if (!is.null(column)) {
    one_string(column, "column", "the price column's name or its number from 1")
    if (!header) {
      argument_error(sprintf("`column` must be the price column's number (from 1) with header = FALSE, not \"%s\"",
                             column), call)
    }
    options$column <- column
  }
  if (!is.null(delimiter)) {
    one_string(delimiter, "delimiter", "one character")
    if (nchar(delimiter, "bytes") != 1L || delimiter %in% c("\"", "\r", "\n") || utf8ToInt(delimiter) > 127L) {
      argument_error(sprintf("`delimiter` must be one character (ASCII, not a quote or a line end), not \"%s\"",
                             encodeString(delimiter)), call)
    }
    options$delimiter <- delimiter
  }
  if (!is.logical(decimal_comma) || length(decimal_comma) != 1L) {
    argument_error("`decimal_comma` must be TRUE (a comma), FALSE (a point) or NA (the file settles it)", call)
  }
  if (!is.na(decimal_comma)) {
    options$decimal_comma <- decimal_comma
    options$decimal_point <- !decimal_comma
  }
  if (!is.numeric(skip_rows) || length(skip_rows) != 1L || is.na(skip_rows) || skip_rows < 0 ||
      skip_rows != trunc(skip_rows) || skip_rows >= 2^53) {
    argument_error("`skip_rows` must be a whole number of lines from 0", call)
  }
  options$skip_rows <- as.double(skip_rows)
  options
}

# The reader's messages with its flags written as read_prices' arguments:
# a flag with its value as the argument would be given (`thousands = "."`,
# `sort = TRUE`, `header = FALSE, column = N`), a flag alone as the
# argument's name. The patterns run in this order.
flag_patterns <- c(
  "--thousands ([.,']|space|nnbsp)(?=[ )]|$)" = "thousands = \"\\1\"",
  "(?<![\\w\"-])(epoch-(?:ns|us|ms|s)|excel)(?![\\w\"-])" = "\"\\1\"",
  "--(date-format|thousands|by) (?=\")" = "\\1 = ",
  "--skip-rows (?=[0-9])" = "skip_rows = ",
  "with --by (.+)$" = "with by = \"\\1\"",
  "; --by (.+) if it names them$" = "; by = \"\\1\" if it names them",
  "--no-header --column N" = "header = FALSE, column = N",
  "--no-header" = "header = FALSE",
  "--column N" = "column = N",
  "--newest-first" = "newest_first = TRUE",
  "--sort" = "sort = TRUE",
  "--strict" = "strict = TRUE",
  "--decimal-comma" = "decimal_comma = TRUE",
  "(?<![\\w-])date-format = " = "date_format = ",
  "--(column|thousands|by|delimiter)(?![\\w-])" = "`\\1`",
  "--date-format(?![\\w-])" = "`date_format`",
  "--skip-rows(?![\\w-])" = "`skip_rows`")

as_arguments <- function(message) {
  for (pattern in names(flag_patterns)) message <- gsub(pattern, flag_patterns[[pattern]], message, perl = TRUE)
  message
}

# The argument that a flag the reader names stands for ("--no-header" is header).
argument_of_flag <- function(flag) {
  name <- sub("^--([a-z-]+).*$", "\\1", flag)
  gsub("-", "_", if (name == "no-header") "header" else name, fixed = TRUE)
}

# The reader's refusal as an R condition: quorvane_argument_error for the
# arguments alone (a fault of no line: two that cannot go together, a
# grouping mark that is none), quorvane_price_file_error for the file.
price_file_error <- function(error, path, call) {
  field <- function(name, missing) if (is.null(error[[name]])) missing else error[[name]]
  message <- as_arguments(error$message)
  kind <- field("kind", NA_character_)
  if (identical(kind, "usage") && is.na(field("line", NA_real_))) argument_error(message, call)
  flag <- field("flag", NA_character_)
  stop(errorCondition(message, class = c("quorvane_price_file_error", "quorvane_error"), call = call,
                      file = path, line = field("line", NA_real_), column = field("column", NA_real_),
                      column_name = field("column_name", NA_character_),
                      before_line = field("before_line", NA_real_), kind = kind, flag = flag,
                      argument = if (is.na(flag)) NA_character_ else argument_of_flag(flag),
                      command_message = error$message))
}

# The reader's columns as series: in time order (a stable sort, so rows of
# one date-time keep their order in the file), one a symbol with `by`.
series_of_table <- function(table, newest_first) {
  values <- table$values
  times <- table$times
  rows <- length(values)
  if (is.null(times)) {
    order <- if (newest_first) rev(seq_len(rows)) else seq_len(rows)
  } else {
    order <- if (is.unsorted(times)) order(times, method = "radix") else seq_len(rows)
  }
  one_series <- function(taken) {
    data <- matrix(values[taken], ncol = 1L, dimnames = list(NULL, table$price_name))
    if (is.null(times)) return(zoo::zoo(data, order.by = seq_along(taken)))
    xts::.xts(data, times[taken], tclass = c("POSIXct", "POSIXt"), tzone = "UTC")
  }
  if (is.null(table$groups)) return(one_series(order))
  groups <- table$groups[order]
  series <- lapply(seq_along(table$symbols), function(g) one_series(order[groups == g]))
  names(series) <- table$symbols
  series
}
