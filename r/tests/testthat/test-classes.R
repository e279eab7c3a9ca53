# Classes and indexes in, the same out; matrices column by column; the
# missing rule.

walk <- function(count, seed) {
  set.seed(seed)
  100 + cumsum(stats::rnorm(count))
}

test_that("a vector gives a vector with its names, and integers the values of their doubles", {
  prices <- walk(200, 1)
  names(prices) <- sprintf("bar%03d", seq_along(prices))
  for (indicator in list(phasor, cycle_period, trend_state)) {
    values <- indicator(prices, 10)
    expect_type(values, "double")
    expect_null(dim(values))
    expect_identical(names(values), names(prices))
  }
  whole <- as.integer(round(prices))
  expect_identical(quorvane(whole, 10), quorvane(as.double(whole), 10))
  expect_identical(colnames(quorvane(prices, 10)), c("phasor", "cycle_period", "trend_state"))
  expect_identical(rownames(quorvane(prices, 10)), names(prices))
})

test_that("each indicator alone has the bits of its column of quorvane()", {
  prices <- replace(walk(500, 2), c(40, 41, 300), c(NA, NaN, Inf))
  for (n in c(2, 5, 20, 60)) {
    table <- quorvane(prices, n)
    expect_identical(unname(phasor(prices, n)), unname(table[, "phasor"]))
    expect_identical(unname(cycle_period(prices, n)), unname(table[, "cycle_period"]))
    expect_identical(unname(trend_state(prices, n)), unname(table[, "trend_state"]))
  }
})

test_that("a matrix is computed column by column, and keeps its dimnames", {
  prices <- cbind(AAA = walk(300, 3), BBB = walk(300, 4), CCC = replace(walk(300, 5), 150, NA))
  rownames(prices) <- as.character(1:300)
  angles <- phasor(prices, 14)
  expect_identical(dimnames(angles), dimnames(prices))
  table <- quorvane(prices, 14)
  expect_identical(colnames(table), paste(rep(colnames(prices), each = 3), c("phasor", "cycle_period", "trend_state"),
                                          sep = "."))
  expect_identical(rownames(table), rownames(prices))
  for (j in 1:3) {
    expect_identical(unname(angles[, j]), unname(phasor(prices[, j], 14)))
    expect_identical(unname(table[, 3 * j - 2:0]), unname(quorvane(prices[, j], 14)))
  }
  unnamed <- unname(prices)
  expect_identical(colnames(quorvane(unnamed, 14))[1:4], c("1.phasor", "1.cycle_period", "1.trend_state", "2.phasor"))
  expect_identical(quorvane(prices[, "AAA", drop = FALSE], 14)[, 1:3], quorvane(prices[, "AAA"], 14),
                   ignore_attr = TRUE)
})

test_that("ts and mts keep their times", {
  monthly <- stats::ts(walk(240, 6), start = c(2000, 3), frequency = 12)
  angles <- phasor(monthly, 12)
  expect_s3_class(angles, "ts")
  expect_identical(stats::tsp(angles), stats::tsp(monthly))
  table <- quorvane(monthly, 12)
  expect_s3_class(table, "mts")
  expect_identical(stats::tsp(table), stats::tsp(monthly))
  expect_identical(unclass(table)[, 1], unname(as.vector(phasor(as.vector(monthly), 12))))
  several <- stats::ts(cbind(a = walk(100, 7), b = walk(100, 8)), start = 1990.25, frequency = 4)
  trend <- trend_state(several, 5)
  expect_identical(stats::tsp(trend), stats::tsp(several))
  expect_identical(colnames(trend), c("a", "b"))
})

test_that("zoo and xts come back as zoo and xts, on the same index", {
  days <- as.Date("2024-01-01") + 0:149
  prices <- walk(150, 9)
  series <- zoo::zoo(prices, order.by = days)
  cycle <- cycle_period(series, 10)
  expect_s3_class(cycle, "zoo")
  expect_identical(zoo::index(cycle), days)
  expect_identical(zoo::coredata(cycle), cycle_period(prices, 10))
  regular <- zoo::zooreg(prices, start = 2001, frequency = 4)
  expect_s3_class(quorvane(regular, 10), "zooreg")
  expect_identical(stats::frequency(quorvane(regular, 10)), 4)

  times <- as.POSIXct("2024-03-01 09:30:00", tz = "America/New_York") + 60 * (0:149)
  close <- xts::xts(cbind(Close = prices), order.by = times, source = "unit test")
  table <- quorvane(close, 10)
  expect_s3_class(table, "xts")
  expect_identical(zoo::index(table), zoo::index(close))
  expect_identical(xts::tzone(table), "America/New_York")
  expect_identical(xts::tclass(table), xts::tclass(close))
  expect_identical(xts::xtsAttributes(table)$source, "unit test")
  expect_identical(colnames(table), c("phasor", "cycle_period", "trend_state"))
  expect_identical(unname(zoo::coredata(table)), unname(quorvane(prices, 10)))
  angles <- phasor(close, 10)
  expect_identical(colnames(angles), "Close")
  expect_identical(zoo::index(angles), zoo::index(close))

  dated <- xts::xts(cbind(AAA = prices, BBB = rev(prices)), order.by = days)
  both <- trend_state(dated, 10)
  expect_identical(zoo::index(both), zoo::index(dated))
  expect_identical(as.vector(both[, "BBB"]), trend_state(rev(prices), 10))
  expect_identical(colnames(quorvane(dated, 10))[4:6], c("BBB.phasor", "BBB.cycle_period", "BBB.trend_state"))
})

test_that("NA fills the warm-up and every window that holds a missing, NaN or infinite price", {
  prices <- walk(120, 10)
  cases <- list(
    list(n = 3, holes = integer(0)),
    list(n = 3, holes = 1L),
    list(n = 3, holes = 3L),
    list(n = 5, holes = c(10L, 11L)),
    list(n = 5, holes = c(30L, 40L, 120L)),
    list(n = 20, holes = 60L),
    list(n = 2, holes = c(7L, 9L)))
  fills <- list(NA_real_, NaN, Inf, -Inf)
  for (case in cases) {
    for (fill in fills) {
      holed <- replace(prices, case$holes, fill)
      table <- quorvane(holed, case$n)
      missing <- expected_missing(holed, case$n)
      for (k in 1:3) {
        expect_identical(is.na(table[, k]), missing,
                         label = sprintf("n = %d, holes at %s filled with %s", case$n,
                                         paste(case$holes, collapse = " "), format(fill)))
      }
      expect_true(all(is.finite(table[!missing, ])))
    }
  }
  expect_identical(quorvane(prices[1:4], 4), matrix(NA_real_, 4, 3, dimnames = list(NULL, colnames(quorvane(prices, 4)))))
  expect_identical(dim(quorvane(numeric(0), 4)), c(0L, 3L))
})

test_that("values lie in their ranges, and the huge and tiny floats are taken", {
  prices <- c(walk(300, 11), 3.4e38, -3.4e38, 1e-45, 0, walk(100, 12))
  table <- quorvane(prices, 8)
  values <- table[stats::complete.cases(table), ]
  expect_true(all(values[, 1] >= -270 & values[, 1] <= 180.000001))
  expect_true(all(values[, 2] %in% 0:60))
  expect_true(all(values[, 3] %in% c(-1, 0, 1)))
})
