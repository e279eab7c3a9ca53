#' The phase angle of the cycle of `n` samples
#'
#' The phase, in degrees, of the cycle whose length is the analysis window of
#' `n` samples, at every price of `x`. On a cycle of length L the angle
#' advances by 360/L a sample; it is held where it would step backwards.
#'
#' Each price is rounded once to float, as the Quorvane library takes it, and
#' the values are the library's float bits, widened exactly to double. The
#' first `n + 1` values of each series are the warm-up, NA; so is every value
#' whose window (the `n` prices ending there) holds a missing, NaN or
#' infinite price.
#'
#' @param x Prices, oldest first: a numeric vector, a matrix (a column a
#'   series), a `ts` or `mts`, or a `zoo` or `xts` series of one or more
#'   columns. Each column is computed on its own.
#' @param n The analysis window in samples, a whole number from 2.
#' @return The angles, from -270 to +180, in the class of `x` and on its
#'   index: a vector for a vector (with its names), a matrix of the same shape
#'   and dimnames for a matrix, a `ts`, `zoo` or `xts` on the same times, with
#'   the same column names.
#' @section Errors:
#'   A condition of class `quorvane_argument_error` (and `quorvane_error`)
#'   whose message names the argument: `n` that is not a whole number from 2,
#'   `x` that holds no numbers (a character or logical vector, a data frame,
#'   an array of three dimensions), or a finite price beyond the float range
#'   (the message gives its row, index and column).
#' @seealso [cycle_period()], [trend_state()], and [quorvane()] for the three
#'   at once.
#' @examples
#' prices <- 100 + sin(2 * pi * (0:99) / 20)
#' angle <- phasor(prices, n = 20)
#' all(is.na(angle[1:21])) && all(angle[22:100] >= -270 & angle[22:100] <= 180)
#'
#' # an xts series comes back as one, on the same index
#' close <- xts::xts(prices, order.by = as.Date("2024-01-01") + 0:99)
#' tail(phasor(close, n = 20), 3)
#' @export
phasor <- function(x, n = 20) compute_indicators(x, n, 1L, sys.call())

#' The cycle period: 360 divided by the angle's last forward step
#'
#' The cycle's length in whole samples, from 0 to 60, at every price of `x`:
#' 360 divided by the last step forward of the [phasor()] angle, truncated and
#' limited to 60.
#'
#' @inherit phasor details
#' @inheritParams phasor
#' @inheritSection phasor Errors
#' @return Whole numbers from 0 to 60 (as doubles), in the class of `x` and on
#'   its index, shaped as [phasor()] shapes its angles.
#' @seealso [phasor()], [trend_state()], [quorvane()].
#' @examples
#' prices <- 100 + sin(2 * pi * (0:199) / 20)
#' table(cycle_period(prices, n = 20), useNA = "ifany")
#' @export
cycle_period <- function(x, n = 20) compute_indicators(x, n, 2L, sys.call())

#' The trend state: 0 while the market cycles, otherwise +1 or -1
#'
#' 0 where the [phasor()] angle advances by more than 6 degrees a sample (a
#' cycle shorter than 60 samples); otherwise +1 where the angle lies at or
#' beyond +-90 degrees and -1 inside them.
#'
#' @inherit phasor details
#' @inheritParams phasor
#' @inheritSection phasor Errors
#' @return -1, 0 or +1 (as doubles), in the class of `x` and on its index,
#'   shaped as [phasor()] shapes its angles.
#' @seealso [phasor()], [cycle_period()], [quorvane()].
#' @examples
#' prices <- c(1, 2, NA, 4, 5, 6, 7, 8, 9, 10)
#' trend_state(prices, n = 3)  # 1-4: the warm-up; 3-5: windows that hold the NA
#' @export
trend_state <- function(x, n = 20) compute_indicators(x, n, 3L, sys.call())

#' The three indicators in one pass
#'
#' [phasor()], [cycle_period()] and [trend_state()] of every series of `x`,
#' with the same bits as the three functions: the three come from one pass
#' of the stream library over each series (windows of more than 1,000,000
#' samples take the three exports).
#'
#' @inherit phasor details
#' @inheritParams phasor
#' @inheritSection phasor Errors
#' @return Three columns for each series of `x`, in the class of `x` and on
#'   its index (a matrix for a vector or a matrix): `phasor`, `cycle_period`
#'   and `trend_state` for one series; for a matrix or a series of several
#'   columns, each column's three side by side, named after it
#'   (`AAA.phasor`, `AAA.cycle_period`, ...; the column's number where it has
#'   no name).
#' @seealso [quorvane_stream()] for the same values a price at a time.
#' @examples
#' prices <- 100 + sin(2 * pi * (0:99) / 20)
#' close <- zoo::zoo(prices, order.by = as.Date("2024-01-01") + 0:99)
#' tail(quorvane(close, n = 20), 3)
#'
#' # several series: a column each
#' closes <- cbind(AAA = prices, BBB = rev(prices))
#' colnames(quorvane(closes, n = 20))
#' @export
quorvane <- function(x, n = 20) compute_indicators(x, n, 1:3, sys.call())
