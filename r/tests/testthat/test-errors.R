# Refused arguments: R conditions of class quorvane_argument_error whose
# message names the argument.

test_that("refused arguments name themselves", {
  prices <- 100 + sin(1:50)
  stream <- quorvane_stream(5)
  cases <- list(
    list(quote(phasor(prices, n = 1)), "`n` must be from 2"),
    list(quote(phasor(prices, n = 0)), "`n` must be from 2"),
    list(quote(cycle_period(prices, n = 2.5)), "`n` must be a whole number of samples, not 2.5"),
    list(quote(trend_state(prices, n = NA)), "`n` must be one whole number of samples, not NA"),
    list(quote(quorvane(prices, n = "20")), "`n` must be one whole number of samples, not a character"),
    list(quote(quorvane(prices, n = c(10, 20))), "`n` must be one whole number of samples, not of length 2"),
    list(quote(quorvane(prices, n = Inf)), "`n` must be a whole number"),
    list(quote(quorvane(prices, n = 2^31)), "`n` must be from 2 to 2,147,483,647 samples"),
    list(quote(phasor(as.character(prices))), "`x` must hold prices (a numeric vector, matrix, ts, zoo or xts), not character"),
    list(quote(phasor(prices > 100)), "not logical values"),
    list(quote(phasor(data.frame(close = prices))), "not a data frame"),
    list(quote(phasor(factor(1:3))), "not factor values"),
    list(quote(phasor(array(prices, c(5, 5, 2)))), "not an array of 3 dimensions"),
    list(quote(phasor(replace(prices, 7, 1e39))), "`x`: the price at position 7, 1e+39, is beyond the float range (+-3.40282347e+38)"),
    list(quote(quorvane(cbind(A = prices, B = replace(prices, 9, -1e300)))),
         "`x`: the price at row 9 of column \"B\", -1e+300, is beyond the float range"),
    list(quote(phasor(xts::xts(replace(prices, 3, 4e38), as.Date("2024-01-01") + 0:49))),
         "`x`: the price at row 3 (2024-01-03), 4e+38"),
    list(quote(quorvane_stream(1e6 + 1)), "`n` must be from 2 to 1,000,000 samples for a stream"),
    list(quote(push(stream, "1")), "`price` must be one number (NA for a missing price), not a character"),
    list(quote(push(stream, c(1, 2))), "`price` must be one number (NA for a missing price), not of length 2"),
    list(quote(peek(stream, 3.5e38)), "`price`, 3.5e+38, is beyond the float range"),
    list(quote(push(prices, 1)), "`stream` must be a stream made by quorvane_stream() or load_stream(), not a numeric"),
    list(quote(push_many(stream, cbind(prices, prices))), "`prices` must be one series, not 2 columns"),
    list(quote(push_many(stream, letters)), "`prices` must hold prices"),
    list(quote(push_many(stream, c(1, 2, 1e39))), "`prices`: the price at position 3, 1e+39, is beyond the float range"),
    list(quote(save_stream(NULL)), "`stream` must be a stream made by quorvane_stream() or load_stream(), not NULL"))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "quorvane_argument_error")
  }
  # the call that failed is the user's own
  error <- tryCatch(phasor(prices, n = 1), error = identity)
  expect_identical(conditionCall(error), quote(phasor(prices, n = 1)))
  expect_s3_class(error, "quorvane_error")
})

test_that("a refused batch leaves the stream as it was", {
  stream <- quorvane_stream(3)
  push_many(stream, c(1, 2, 3, 4))
  before <- save_stream(stream)
  expect_error(push_many(stream, c(5, 6, -1e39)), class = "quorvane_argument_error")
  expect_error(push(stream, -1e39), class = "quorvane_argument_error")
  expect_identical(save_stream(stream), before)
})

test_that("the largest float and the doubles that round to it are taken", {
  largest <- (2 - 2^-23) * 2^127
  just_below_halfway <- 2^128 - 2^103 - 2^75
  expect_length(phasor(c(1, 2, 3, largest, just_below_halfway, -just_below_halfway), 2), 6)
  expect_error(phasor(c(1, 2, 3, 2^128 - 2^103), 2), "position 4", class = "quorvane_argument_error")
})
