# The price files of tests/price-files and tests/price-files/kinds (in the
# checkout named by QUORVANE_SOURCE_DIR, which the suite's R package check
# sets), each with its expected prices or error in the folder's manifest.

price_files <- function() {
  root <- Sys.getenv("QUORVANE_SOURCE_DIR")
  if (!nzchar(root)) skip("QUORVANE_SOURCE_DIR is not set: no price files to read")
  file.path(root, "tests", "price-files")
}

# Every case of both manifests, `path` the file's, `name` prefixed by its folder.
price_file_cases <- function() {
  corpus <- price_files()
  cases <- list()
  for (folder in c("", "kinds")) {
    directory <- if (nzchar(folder)) file.path(corpus, folder) else corpus
    manifest <- jsonlite::fromJSON(file.path(directory, "manifest.json"), simplifyVector = FALSE)
    for (case in manifest$cases) {
      case$path <- file.path(directory, case$file)
      case$name <- if (nzchar(folder)) paste0(folder, "/", case$name) else case$name
      cases[[length(cases) + 1L]] <- case
    }
  }
  cases
}

# The command's flags as read_prices' arguments.
arguments_of_flags <- function(flags) {
  switches <- c("--sort" = "sort", "--newest-first" = "newest_first", "--strict" = "strict")
  valued <- c("--column" = "column", "--by" = "by", "--thousands" = "thousands", "--date-format" = "date_format",
              "--delimiter" = "delimiter", "--skip-rows" = "skip_rows")
  arguments <- list()
  words <- unlist(flags)
  while (length(words) > 0L) {
    flag <- words[1L]
    words <- words[-1L]
    if (flag %in% names(switches)) {
      arguments[[switches[[flag]]]] <- TRUE
    } else if (flag == "--no-header") {
      arguments$header <- FALSE
    } else {
      arguments[[valued[[flag]]]] <- words[1L]
      words <- words[-1L]
    }
  }
  if (identical(arguments$header, FALSE) && !is.null(arguments$column)) arguments$column <- as.integer(arguments$column)
  if (!is.null(arguments$skip_rows)) arguments$skip_rows <- as.integer(arguments$skip_rows)
  arguments
}

# The double nearest to a price's decimal text. Up to 15 digits and a power of
# ten up to 22, both are exact doubles and one division or product rounds
# once, correctly; longer texts are read by Python's float() (correctly
# rounded), where QUORVANE_PYTHON names an interpreter.
nearest_double <- function(text) {
  if (text %in% c("inf", "-inf")) return(if (text == "inf") Inf else -Inf)
  parts <- regmatches(text, regexec("^(-?)([0-9]*)(?:\\.([0-9]*))?$", text))[[1L]]
  if (length(parts) == 0L) stop("not a decimal price: ", text)
  digits <- sub("^0+(?=.)", "", paste0(parts[3L], parts[4L]), perl = TRUE)
  places <- nchar(parts[4L])
  if (nchar(digits) <= 15L && places <= 22L) {
    value <- as.numeric(digits) / 10^places
    return(if (parts[2L] == "-") -value else value)
  }
  python <- Sys.getenv("QUORVANE_PYTHON")
  if (!nzchar(python)) skip(sprintf("QUORVANE_PYTHON is not set: no correctly rounded reading of %s", text))
  as.numeric(system2(python, c("-c", shQuote(sprintf("print(float('%s').hex())", text))), stdout = TRUE))
}

# POSIXct's seconds of an ISO date-time of the manifest (UTC, a fraction of
# a second in groups of three digits): the whole seconds, exact, and the
# nanoseconds of the fraction added.
seconds_of_iso <- function(text) {
  if (nchar(text) == 10L) return(as.numeric(as.Date(text)) * 86400)
  whole <- as.numeric(as.POSIXct(substr(text, 1L, 19L), format = "%Y-%m-%dT%H:%M:%S", tz = "UTC"))
  fraction <- sub("^[^.]*\\.?", "", text)
  if (!nzchar(fraction)) return(whole)
  whole + as.numeric(fraction) * 10^(9L - nchar(fraction)) / 1e9
}

# What the message names for the flag that settles a case, as an argument here.
argument_text <- c("--thousands" = "thousands", "--sort" = "sort = TRUE", "--newest-first" = "newest_first = TRUE",
                   "--date-format" = "date_format", "--no-header" = "header = FALSE", "--by" = "by",
                   "--column" = "column", "--strict" = "strict = TRUE", "--skip-rows 1" = "skip_rows = 1")
