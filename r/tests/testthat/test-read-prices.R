# read_prices(): the price files of both manifests read as the reader's C
# interface reads them (the nearest doubles, bit for bit; the dates; the
# symbols), or refused as it refuses them, with the messages' flags written
# as read_prices' arguments.

test_that("the price files read as the reader reads them, or are refused as it refuses them", {
  for (case in price_file_cases()) {
    arguments <- arguments_of_flags(case$flags)
    result <- tryCatch(do.call(read_prices, c(list(case$path), arguments)), quorvane_price_file_error = identity)
    if (!is.null(case$error)) {
      expected <- case$error
      expect_s3_class(result, "quorvane_price_file_error")
      if (!inherits(result, "quorvane_price_file_error")) next
      message <- conditionMessage(result)
      expect_identical(result$kind, expected$kind, label = case$name)
      expect_true(startsWith(message, case$path), label = paste(case$name, message))
      expect_false(grepl("--[a-z]", message), label = paste(case$name, "names a flag of the command:", message))
      na_for_null <- function(value) if (is.null(value)) NA_real_ else as.numeric(value)
      expect_identical(c(result$line, result$column), c(na_for_null(expected$line), na_for_null(expected$column)),
                       label = paste(case$name, "line and column"))
      if (!is.null(expected$before_line)) {
        expect_identical(result$before_line, as.numeric(expected$before_line), label = paste(case$name, "earlier line"))
      }
      if (!is.na(result$line)) expect_true(grepl(sprintf(":%d:", result$line), message, fixed = TRUE), label = message)
      if (!is.na(result$column)) {
        expect_true(grepl(sprintf("column %d", result$column), message, fixed = TRUE), label = message)
      }
      if (!is.na(result$before_line)) {
        expect_true(grepl(sprintf("line %d", result$before_line), message, fixed = TRUE), label = message)
      }
      if (!is.null(expected$flag)) {
        expect_true(grepl(argument_text[[expected$flag]], message, fixed = TRUE), label = paste(case$name, message))
        expect_identical(result$flag, sub(" .*", "", expected$flag), label = case$name)
      }
      next
    }
    expect_false(inherits(result, "error"), label = paste(case$name, if (inherits(result, "error")) conditionMessage(result)))
    if (inherits(result, "error")) next
    series <- if (is.null(arguments$by)) list(result) else result
    symbols <- if (is.null(case$symbols)) NULL else unlist(case$symbols)
    # With `by`, the manifest's rows in time order taken apart by symbol are
    # the series' rows (the series in the order of the symbols' first rows in
    # the file).
    rows <- if (is.null(symbols)) list(seq_along(case$prices)) else split(seq_along(symbols), symbols)[names(series)]
    if (!is.null(symbols)) expect_setequal(names(series), unique(symbols))
    for (k in seq_along(series)) {
      prices <- vapply(case$prices[rows[[k]]], function(text) if (is.null(text)) NA_real_ else nearest_double(text),
                       double(1))
      one <- series[[k]]
      expect_identical(colnames(one), case$column, label = case$name)
      expect_identical(sprintf("%a", as.vector(zoo::coredata(one))), sprintf("%a", prices), label = case$name)
      expect_identical(is.na(as.vector(one)), is.na(prices), label = case$name)
      if (is.null(case$dates)) {
        expect_false(xts::is.xts(one), label = case$name)
        expect_identical(zoo::index(one), seq_len(length(prices)), label = case$name)
      } else {
        dates <- vapply(unlist(case$dates)[rows[[k]]], seconds_of_iso, double(1), USE.NAMES = FALSE)
        expect_true(xts::is.xts(one), label = case$name)
        expect_identical(xts::tzone(one), "UTC", label = case$name)
        expect_identical(sprintf("%a", as.numeric(zoo::index(one))), sprintf("%a", dates), label = case$name)
      }
    }
  }
})

test_that("a missing price is NA, an infinite one stays infinite, and nothing else is invented", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeLines(c("Date,Close", "2024-01-01,1.5", "2024-01-02,", "2024-01-03,NA", "2024-01-04,nan", "2024-01-05,inf",
               "2024-01-06,-2"), path)
  prices <- read_prices(path)
  expect_identical(as.vector(prices), c(1.5, NA, NA, NA, Inf, -2))
  expect_false(any(is.nan(as.vector(prices))))
  expect_identical(format(zoo::index(prices), "%Y-%m-%d"), sprintf("2024-01-0%d", 1:6))
  expect_error(read_prices(path, strict = TRUE), ":3: column 2 (\"Close\")", fixed = TRUE,
               class = "quorvane_price_file_error")
})

test_that("the index: UTC date-times to the nearest double, the rows' numbers without dates, a list by symbol", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  # Near 1970 the fractions are exact binary ones; further out whole seconds.
  writeLines(c("Time,Close", "1969-12-31T23:59:59.75Z,1", "1970-01-01T00:00:00.5Z,2",
               "2024-03-01T09:30:00+01:00,3"), path)
  times <- read_prices(path)
  expect_identical(as.numeric(zoo::index(times)), c(-0.25, 0.5, as.numeric(as.POSIXct("2024-03-01 08:30:00", tz = "UTC"))))
  expect_s3_class(zoo::index(times), "POSIXct")
  writeLines(c("3", "2", "1.25"), path)
  rows <- read_prices(path, newest_first = TRUE)
  expect_identical(class(rows), "zoo")
  expect_identical(zoo::index(rows), 1:3)
  expect_identical(as.vector(rows), c(1.25, 2, 3))
  expect_identical(colnames(rows), "price")
  # the indicators take what it gives
  expect_identical(dim(quorvane(rows, n = 2)), c(3L, 3L))
  writeLines(c("Date,Symbol,Close", "2024-01-02,BBB,20", "2024-01-01,AAA,1", "2024-01-01,BBB,10", "2024-01-02,AAA,2"),
             path)
  by <- read_prices(path, by = "symbol", sort = TRUE)
  expect_identical(names(by), c("BBB", "AAA"))
  expect_identical(lapply(by, as.vector), list(BBB = c(10, 20), AAA = c(1, 2)))
  expect_identical(format(zoo::index(by$AAA)), c("2024-01-01", "2024-01-02"))
})

test_that("a refused file's condition carries the reader's message and its parts", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeLines(c("Date;Close", "2024-01-01;1,5", "2024-01-02;1.240"), path)
  error <- tryCatch(read_prices(path), error = identity)
  expect_s3_class(error, c("quorvane_price_file_error", "quorvane_error", "error", "condition"), exact = TRUE)
  expect_identical(conditionMessage(error), sprintf(paste0(
    "%s:3: column 2 (\"Close\"): \"1.240\" could be read two ways: a decimal point, or a point grouping ",
    "thousands; say which with thousands = \".\" (a grouping point) or thousands = \",\" (a decimal point)"), path))
  expect_identical(conditionCall(error), quote(read_prices(path)))
  expect_identical(error[c("file", "line", "column", "column_name", "before_line", "kind", "flag", "argument")],
                   list(file = path, line = 3, column = 2, column_name = "Close", before_line = NA_real_,
                        kind = "ambiguous-number", flag = "--thousands", argument = "thousands"))
  expect_identical(error$command_message, sprintf(paste0(
    "%s:3: column 2 (\"Close\"): \"1.240\" could be read two ways: a decimal point, or a point grouping ",
    "thousands; say which with --thousands . (a grouping point) or --thousands , (a decimal point)"), path))
  expect_identical(as.vector(read_prices(path, thousands = ".")), c(1.5, 1240))
})

test_that("a raw vector or a connection of a file's bytes reads as its path does, compressed or not", {
  files <- file.path(price_files(), c("gzip.csv.gz", "zstd.csv.zst", "gzip-utf-16le.csv.gz", "decimal-commas-three-places.csv"))
  for (path in files[file.exists(files)]) {
    from_path <- read_prices(path)
    expect_identical(read_prices(readBin(path, "raw", file.size(path))), from_path, label = basename(path))
    expect_identical(read_prices(file(path)), from_path, label = basename(path))
  }
  # A connection the caller opened stays open, read to its end; one opened
  # here is closed.
  connection <- file(files[1], "rb")
  expect_identical(read_prices(connection), read_prices(files[1]))
  expect_true(isOpen(connection))
  expect_length(readBin(connection, "raw", 1L), 0L)
  close(connection)
  before <- nrow(showConnections())
  read_prices(file(files[1]))
  expect_identical(nrow(showConnections()), before)
  # Messages name a raw vector <raw> and a connection by its description.
  bytes <- charToRaw("Date,Close\n2024-01-01,1\n2024-01-03,3\n2024-01-02,2\n")
  error <- tryCatch(read_prices(bytes), quorvane_price_file_error = identity)
  expect_identical(c(error$file, error$kind, as.character(error$line)), c("<raw>", "out-of-order", "4"))
  expect_true(startsWith(conditionMessage(error), "<raw>:4: "), label = conditionMessage(error))
  connection <- rawConnection(bytes)
  description <- summary(connection)$description
  error <- tryCatch(read_prices(connection), quorvane_price_file_error = identity)
  close(connection)
  expect_identical(error$file, description)
  expect_identical(as.vector(read_prices(bytes, sort = TRUE)), c(1, 2, 3))
  expect_error(read_prices(raw()), "no rows|empty", class = "quorvane_price_file_error")
})

test_that("arguments read_prices cannot take are refused by name", {
  path <- file.path(tempdir(), "none.csv")
  cases <- list(
    list(quote(read_prices(1)), "`path` must be one file name"),
    list(quote(read_prices(path, column = 0)), "`column` must be the price column's number from 1, not 0"),
    list(quote(read_prices(path, column = 2^31)), "`column` must be the price column's number from 1, not 2147483648"),
    list(quote(read_prices(path, column = "Close", header = FALSE)), "with header = FALSE, not \"Close\""),
    list(quote(read_prices(path, delimiter = ";;")), "`delimiter` must be one character"),
    list(quote(read_prices(path, decimal_comma = "yes")), "`decimal_comma` must be TRUE (a comma), FALSE"),
    list(quote(read_prices(path, sort = NA)), "`sort` must be TRUE or FALSE"),
    list(quote(read_prices(path, skip_rows = -1)), "`skip_rows` must be a whole number of lines from 0"),
    list(quote(read_prices(path, thousands = "_")), "`thousands`: \"_\" is none of the grouping marks"),
    list(quote(read_prices(path, sort = TRUE, newest_first = TRUE)),
         "sort = TRUE puts the rows in time order, oldest first: it cannot take newest_first = TRUE"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "quorvane_argument_error")
  }
  expect_error(read_prices(path), "none.csv: cannot be read", class = "quorvane_price_file_error")
})

test_that("each date-time is the double nearest to its nanoseconds, as exact arithmetic rounds it", {
  python <- Sys.getenv("QUORVANE_PYTHON")
  if (!nzchar(python)) skip("QUORVANE_PYTHON is not set: no exact rounding (Python's Fraction) to compare with")
  set.seed(53)
  digits <- function(count, width, first) {
    vapply(seq_len(count), function(i) paste0(sample(first, 1L), paste(sample(0:9, width - 1L, TRUE), collapse = "")),
           character(1))
  }
  # Counts exact as doubles (up to 2^53, 104 days from 1970: from a second
  # on) and beyond, to 2254; the edges of 2^53 among them.
  counts <- unique(c(unlist(lapply(10:15, function(width) digits(50, width, 1:9))), digits(300, 16, 1:8),
                     "9007199254740991", "9007199254740992", "9007199254740993",
                     "9007199254740995", digits(300, 17, 1:9), digits(600, 19, 1:8)))
  counts <- counts[order(nchar(counts), counts)]
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeLines(c("time,close", paste0(counts, ",1")), path)
  seconds <- as.numeric(zoo::index(read_prices(path, date_format = "epoch-ns")))
  script <- "import sys\nfrom fractions import Fraction\nprint('\\n'.join(float(Fraction(int(w), 10**9)).hex() for w in sys.stdin.read().split()))"
  nearest <- system2(python, c("-c", shQuote(script)), input = counts, stdout = TRUE)
  expect_identical(sprintf("%a", seconds), sprintf("%a", as.numeric(nearest)))
})
