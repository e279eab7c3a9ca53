#' A stream of new prices: the three indicators a price at a time
#'
#' `quorvane_stream(n)` makes a stream for one series; [push()] takes each new
#' price, oldest first, and gives the values at its index: exactly those that
#' [quorvane()] gives there for all the prices so far (the same bits, NA in
#' the warm-up and where the window holds a missing price), whichever way the
#' prices came, one at a time, in batches with [push_many()], or across a
#' saved state ([save_stream()], [load_stream()]). [peek()] gives what a price
#' would give without taking it. A price costs one window of `n` samples,
#' not the whole history.
#'
#' The stream is the stream library's own state, in memory that an external
#' pointer owns and its finalizer frees. R does not save that memory with a
#' session or in [saveRDS()]: keep [save_stream()]'s bytes instead.
#'
#' @param n The analysis window in samples, a whole number from 2 to
#'   1,000,000.
#' @return A stream, of class `quorvane_stream`.
#' @inheritSection phasor Errors
#' @seealso [push()], [peek()], [push_many()], [save_stream()],
#'   [load_stream()].
#' @examples
#' stream <- quorvane_stream(3)
#' for (price in c(10, 9, 8, 7)) push(stream, price)  # the warm-up: NA
#' push(stream, 6)
#' peek(stream, 5)       # what 5 would give, not taken
#' push_many(stream, c(5, 4))
#' stream
#' @export
quorvane_stream <- function(n = 20) {
  n <- check_period(n, sys.call(), longest = .Call(C_quorvane_stream_longest_period), what = " for a stream")
  new_stream(.Call(C_quorvane_stream_new, n))
}

# The stream is the external pointer itself, with its class.
new_stream <- function(pointer) {
  class(pointer) <- "quorvane_stream"
  pointer
}

stream_pointer <- function(stream, call) {
  if (!inherits(stream, "quorvane_stream")) {
    argument_error(sprintf("`stream` must be a stream made by quorvane_stream() or load_stream(), not %s",
                           if (is.null(stream)) "NULL" else sprintf("a %s", class(stream)[1L])), call)
  }
  stream
}

values_of <- function(values) {
  names(values) <- indicator_names
  values
}

#' Take the next price of a stream
#'
#' @param stream A stream, from [quorvane_stream()] or [load_stream()].
#' @param price The next price: one number, NA for a missing price. It is
#'   rounded once to float, as the library takes it.
#' @return The three values at the new index, a named double vector
#'   (`phasor`, `cycle_period`, `trend_state`): NA in the warm-up (the first
#'   `n + 1` prices) and where the window of `n` prices ending here holds a
#'   missing, NaN or infinite price. The stream has taken the price.
#' @section Errors:
#'   A condition of class `quorvane_argument_error`, naming the argument: a
#'   `stream` that is not one, a `price` that is not one number or is beyond
#'   the float range. Nothing is taken then.
#' @seealso [quorvane_stream()], [peek()], [push_many()].
#' @examples
#' stream <- quorvane_stream(2)
#' push(stream, 100)
#' push(stream, 101)
#' push(stream, 100.5)
#' @export
push <- function(stream, price) {
  call <- sys.call()
  pointer <- stream_pointer(stream, call)
  values_of(.Call(C_quorvane_stream_push, pointer, check_price(price, call)))
}

#' The values a price would give, not taken: a bar still forming
#'
#' The values that [push()] would give for `price`, bit for bit, without
#' taking it: the stream is left exactly as it was (its saved bytes do not
#' change). For a chart's bar that is still forming, at every tick before the
#' bar's last price is pushed.
#'
#' @inheritParams push
#' @return The three values, as [push()] gives them.
#' @inheritSection push Errors
#' @seealso [push()], [quorvane_stream()].
#' @examples
#' stream <- quorvane_stream(2)
#' push_many(stream, c(100, 101, 100.5))
#' peek(stream, 102)
#' identical(peek(stream, 102), push(stream, 102))
#' @export
peek <- function(stream, price) {
  call <- sys.call()
  pointer <- stream_pointer(stream, call)
  values_of(.Call(C_quorvane_stream_peek, pointer, check_price(price, call)))
}

#' Take many prices of a stream at once
#'
#' Takes the prices in order, as [push()] would one by one, and gives the
#' values at each of their indices.
#'
#' @inheritParams push
#' @param prices The next prices, oldest first: a numeric vector, or a `ts`,
#'   `zoo` or `xts` series of one column. NA is a missing price.
#' @return Three columns, `phasor`, `cycle_period` and `trend_state`, a row a
#'   price, NA as [push()] gives it: a matrix for a vector, or a series of the
#'   class of `prices` on its index.
#' @section Errors:
#'   A condition of class `quorvane_argument_error`, naming the argument: a
#'   `stream` that is not one, `prices` that are not numbers or not one
#'   series, or a price beyond the float range (its position named). Nothing
#'   is taken then.
#' @seealso [push()], [quorvane_stream()].
#' @examples
#' stream <- quorvane_stream(3)
#' push_many(stream, c(10, 9, 8, 7, 6, 5))
#' @export
push_many <- function(stream, prices) {
  call <- sys.call()
  pointer <- stream_pointer(stream, call)
  read <- series_prices(prices, call, argument = "prices")
  if (read$columns != 1L) {
    argument_error(sprintf("`prices` must be one series, not %d columns", read$columns), call)
  }
  values <- .Call(C_quorvane_stream_push_many, pointer, as.vector(read$data))
  if (!is.matrix(values)) beyond_float_error(read, c(values, 1), call, argument = "prices")
  dimnames(values) <- list(if (is.null(dim(read$data))) names(read$data) else rownames(read$data),
                           indicator_names)
  rebuild(read$x, read$kind, values)
}

#' Save a stream to a raw vector
#'
#' The stream's state as bytes, sealed: the stream library's own bytes
#' followed by a 16-byte seal with their CRC-32C, the same that a C host's
#' `QuorvaneStreamSave` (or the Python package's `Stream.to_bytes()`) writes
#' for the same prices. [load_stream()] takes them back, in a process running
#' the same build of the library, and the stream goes on with the same bits.
#'
#' @inheritParams push
#' @return A raw vector.
#' @inheritSection push Errors
#' @seealso [load_stream()].
#' @examples
#' stream <- quorvane_stream(3)
#' push_many(stream, c(10, 9, 8, 7))
#' bytes <- save_stream(stream)
#' identical(push(load_stream(bytes), 6), push(stream, 6))
#' @export
save_stream <- function(stream) .Call(C_quorvane_stream_save, stream_pointer(stream, sys.call()))

#' Load a stream from a raw vector
#'
#' A stream that goes on from a saved state: the sealed bytes of
#' [save_stream()] or of a C host's `QuorvaneStreamSave`, or a state's bytes
#' alone, as earlier versions saved them, of the same build of the library.
#' The bytes give the period. The library checks the seal, which proves the
#' bytes are the ones saved, and every field (the header's fields in range
#' and consistent, the reference waves those of the period, bit for bit),
#' which proves a consistent state; bytes without a seal get the second check
#' only. Bytes it refuses are an error that says what is wrong.
#'
#' @param state A raw vector, as [save_stream()] gives it.
#' @return A stream, of class `quorvane_stream`.
#' @section Errors:
#'   A condition of class `quorvane_argument_error` naming `state`: not a raw
#'   vector, too short or too long for its period, not a stream's state, a
#'   state of another layout, a seal that does not agree, or damaged or
#'   edited bytes.
#' @seealso [save_stream()], [quorvane_stream()].
#' @examples
#' stream <- quorvane_stream(3)
#' push_many(stream, c(10, 9, 8, 7))
#' copy <- load_stream(save_stream(stream))
#' copy
#' @export
load_stream <- function(state) {
  call <- sys.call()
  if (!is.raw(state)) {
    argument_error(sprintf("`state` must be a raw vector, as save_stream() gives, not %s",
                           if (is.null(state)) "NULL" else sprintf("a %s", class(state)[1L])), call)
  }
  loaded <- .Call(C_quorvane_stream_load, state)
  if (is.character(loaded)) argument_error(sprintf("`state` %s", loaded), call)
  new_stream(loaded)
}

#' @export
print.quorvane_stream <- function(x, ...) {
  pointer <- x
  taken <- tryCatch(.Call(C_quorvane_stream_taken, pointer), error = function(error) NULL)
  if (is.null(taken)) {
    cat("<quorvane_stream: its memory is gone (saved by R, not by save_stream())>\n")
  } else {
    cat(sprintf("<quorvane_stream: n = %d, %s prices taken>\n", .Call(C_quorvane_stream_period, pointer),
                format(taken, big.mark = ",", scientific = FALSE)))
  }
  invisible(x)
}
