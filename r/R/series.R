# Prices in, indicators out: what kind of series `x` is, its prices as a
# double matrix (a column a series, oldest first), and the results given back
# in x's class, on its index.

indicator_names <- c("phasor", "cycle_period", "trend_state")

series_kind <- function(x) {
  if (inherits(x, "xts")) "xts" else if (inherits(x, "zoo")) "zoo" else if (stats::is.ts(x)) "ts" else "plain"
}

# The numbers inside `x`, without its class and index.
core_data <- function(x, kind) {
  if (kind == "xts" || kind == "zoo") return(zoo::coredata(x))
  if (kind == "ts") {
    attr(x, "tsp") <- NULL
    oldClass(x) <- NULL
  }
  x
}

series_prices <- function(x, call, argument = "x") {
  kind <- series_kind(x)
  data <- core_data(x, kind)
  if (!is.numeric(data) || is.object(data) || !is.atomic(data)) {
    what <- if (is.data.frame(x)) "a data frame: give a matrix, or a zoo or xts series" else
      sprintf("%s values", if (is.object(data)) class(data)[1L] else typeof(data))
    argument_error(sprintf("`%s` must hold prices (a numeric vector, matrix, ts, zoo or xts), not %s", argument,
                           what), call)
  }
  dims <- dim(data)
  if (length(dims) > 2L) {
    argument_error(sprintf("`%s` must be a series or a matrix of series (a column each), not an array of %d dimensions",
                           argument, length(dims)), call)
  }
  if (is.integer(data)) storage.mode(data) <- "double"
  rows <- if (is.null(dims)) length(data) else dims[1L]
  list(x = x, kind = kind, data = data, rows = rows, columns = if (is.null(dims)) 1L else dims[2L])
}

# Where a price lies, as an error names it: its row (and the index there),
# and its column where there are several.
price_place <- function(prices, row, column) {
  x <- prices$x
  label <- switch(prices$kind,
    xts = , zoo = format(zoo::index(x)[row]),
    ts = format(stats::time(x)[row]),
    plain = if (is.null(dim(x))) names(x)[row] else rownames(x)[row])
  place <- if (is.null(dim(prices$data))) sprintf("position %d", row) else sprintf("row %d", row)
  if (length(label) == 1L && !is.na(label)) place <- sprintf("%s (%s)", place, label)
  if (prices$columns > 1L) {
    name <- colnames(prices$data)[column]
    place <- sprintf("%s of column %s", place, if (is.null(name)) column else dQuote(name, FALSE))
  }
  place
}

beyond_float_error <- function(prices, where, call, argument = "x") {
  row <- as.integer(where[1L])
  column <- as.integer(where[2L])
  value <- if (is.null(dim(prices$data))) prices$data[row] else prices$data[row, column]
  argument_error(sprintf("`%s`: the price at %s, %s, is beyond the float range (+-%s)", argument,
                         price_place(prices, row, column), shortest(value),
                         format(float_max, digits = 9L)), call)
}

# The indicators `which` (1 phasor, 2 cycle period, 3 trend state) of every
# series in `x`, over windows of `n`, in x's class and on its index.
compute_indicators <- function(x, n, which, call) {
  n <- check_period(n, call)
  prices <- series_prices(x, call)
  values <- .Call(C_quorvane_indicators, prices$data, prices$rows, prices$columns, n, which)
  if (!is.matrix(values)) beyond_float_error(prices, values, call)
  give_back(prices, values, indicator_names[which])
}

# The results matrix (rows x columns * indicators) in the input's shape,
# names and class.
give_back <- function(prices, values, names) {
  data <- prices$data
  one_series <- is.null(dim(data))
  row_names <- if (one_series) names(data) else rownames(data)
  if (length(names) == 1L) {
    if (one_series) {
      dim(values) <- NULL
      names(values) <- row_names
    } else {
      dimnames(values) <- dimnames(data)
    }
  } else {
    column_names <- if (prices$columns == 1L) names else {
      series <- colnames(data)
      if (is.null(series)) series <- as.character(seq_len(prices$columns))
      paste(rep(series, each = length(names)), names, sep = ".")
    }
    dimnames(values) <- list(row_names, column_names)
  }
  rebuild(prices$x, prices$kind, values)
}

# `values` in the class of `x`, on its index.
rebuild <- function(x, kind, values) {
  switch(kind,
    plain = values,
    ts = {
      out <- stats::ts(values, start = stats::start(x), frequency = stats::frequency(x))
      stats::tsp(out) <- stats::tsp(x)
      out
    },
    zoo = if (inherits(x, "zooreg")) zoo::zooreg(values, order.by = zoo::index(x), frequency = stats::frequency(x))
          else zoo::zoo(values, order.by = zoo::index(x)),
    xts = {
      out <- xts::.xts(values, xts::.index(x), tclass = xts::tclass(x), tzone = xts::tzone(x))
      xts::xtsAttributes(out) <- xts::xtsAttributes(x)
      out
    })
}
