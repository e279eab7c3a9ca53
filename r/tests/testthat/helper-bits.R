# Float bit patterns, to compare values exactly: the package's values are the
# library's floats widened to double, so rounding them back to float is exact.

# The 32-bit patterns of `values` rounded to float, as doubles from 0 to 2^32 - 1.
float_bits <- function(values) {
  signed <- readBin(writeBin(as.double(values), raw(), size = 4L), "integer", n = length(values), size = 4L)
  ifelse(signed < 0, signed + 2^32, signed)
}

# The floats of the hexadecimal bit patterns `hex`, as doubles (NaN kept).
floats_of_hex <- function(hex) {
  bits <- as.numeric(paste0("0x", hex))
  signed <- as.integer(ifelse(bits >= 2^31, bits - 2^32, bits))
  readBin(writeBin(signed, raw(), size = 4L), "double", n = length(hex), size = 4L)
}

# Which values are NA under the package's rule: the first n + 1 (the
# warm-up), and those whose window of n prices holds one that is not finite.
# Written as the rule reads, window by window, apart from the package's code.
expected_missing <- function(prices, n) {
  bad <- !is.finite(prices)
  vapply(seq_along(prices), function(i) i <= n + 1 || any(bad[max(1, i - n + 1):i]), logical(1))
}

# Expects `values` to be the float bits `expected` (doubles of bit patterns)
# where `missing` is FALSE, and NA where it is TRUE; `what` names the case.
expect_bits <- function(values, expected, missing, what) {
  values <- as.vector(values)
  wrong_na <- which(is.na(values) != missing)
  expect(length(wrong_na) == 0L,
         sprintf("%s: NA where a value belongs, or a value where NA belongs, at %s", what,
                 paste(head(wrong_na, 5), collapse = ", ")))
  given <- which(!missing)
  differ <- given[float_bits(values[given]) != expected[given]]
  expect(length(differ) == 0L,
         sprintf("%s: %d values differ from the native library's bits, the first at %d: %s here, %s there", what,
                 length(differ), differ[1L], sprintf("%a", values[differ[1L]]),
                 sprintf("%08x", as.integer(expected[differ[1L]] - ifelse(expected[differ[1L]] >= 2^31, 2^32, 0)))))
}
