#' quorvane: cycle indicators of price series
#'
#' The phasor angle, the cycle period and the trend state of price series,
#' computed by the Quorvane library compiled into the package, with the
#' library's floating-point rules: the values are the bits of the C library.
#'
#' - [phasor()], [cycle_period()], [trend_state()]: one indicator each;
#'   [quorvane()]: the three in one pass. Vectors, matrices, `ts`, `zoo` and
#'   `xts` in, the same class and index out, NA through the warm-up and
#'   wherever the window holds a missing price.
#' - [quorvane_stream()]: the same values a price at a time, with [push()],
#'   [peek()] and [push_many()]; [save_stream()] and [load_stream()] keep its
#'   state in a raw vector.
#' - [read_prices()]: a price file read by the quorvane command's own reader,
#'   compiled into the package, as an `xts` series.
#'
#' @name quorvane-package
#' @docType package
#' @keywords internal
#' @useDynLib quorvane, .registration = TRUE, .fixes = "C_"
NULL
