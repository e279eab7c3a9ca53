# Errors: R conditions of class quorvane_error (and quorvane_argument_error
# for an argument that is refused), with the user's call and a message that
# names the argument.

argument_error <- function(message, call) {
  stop(errorCondition(message, class = c("quorvane_argument_error", "quorvane_error"), call = call))
}

# A number as few digits show it that read back as the same double.
shortest <- function(value) {
  value <- as.vector(value)
  for (digits in 15:16) {
    text <- format(value, digits = digits)
    if (identical(as.numeric(text), value)) return(text)
  }
  format(value, digits = 17L)
}

# The largest float, and the least double that rounds past it to an infinity
# (halfway to the next power of two: the tie goes to the even infinity).
float_max <- (2 - 2^-23) * 2^127
beyond_float <- 2^128 - 2^103

# `n`: a whole number of samples, 2 or more, within a 32-bit integer.
check_period <- function(n, call, longest = .Machine$integer.max, what = "") {
  if (!is.numeric(n) || length(n) != 1L || is.na(n)) {
    shown <- if (is.null(n)) "NULL" else if (length(n) != 1L) sprintf("of length %d", length(n)) else
      if (is.atomic(n) && is.na(n)) "NA" else sprintf("a %s", class(n)[1L])
    argument_error(sprintf("`n` must be one whole number of samples, not %s", shown), call)
  }
  if (!is.finite(n) || n != trunc(n)) {
    argument_error(sprintf("`n` must be a whole number of samples, not %s", shortest(n)), call)
  }
  if (n < 2 || n > longest) {
    argument_error(sprintf("`n` must be from 2 to %s samples%s, not %s", format(longest, big.mark = ",", scientific = FALSE), what,
                           shortest(n)), call)
  }
  as.integer(n)
}

# `price`: one number (NA is a missing price), within the float range.
check_price <- function(price, call) {
  if (!(is.numeric(price) || (is.logical(price) && is.na(price))) || length(price) != 1L) {
    shown <- if (length(price) != 1L) sprintf("of length %d", length(price)) else sprintf("a %s", class(price)[1L])
    argument_error(sprintf("`price` must be one number (NA for a missing price), not %s", shown), call)
  }
  price <- as.double(price)
  if (is.finite(price) && abs(price) >= beyond_float) {
    argument_error(sprintf("`price`, %s, is beyond the float range (+-%s)", shortest(price),
                           format(float_max, digits = 9L)), call)
  }
  price
}
