# The stream against the batch functions, across pushes, batches, saved
# states and peeks.

prices_with_holes <- function() {
  set.seed(77)
  replace(100 + cumsum(stats::rnorm(400)), c(50, 51, 200, 333), c(NA, Inf, NaN, NA))
}

test_that("push gives quorvane()'s rows, bit for bit, NA included", {
  prices <- prices_with_holes()
  for (n in c(2, 9, 20)) {
    stream <- quorvane_stream(n)
    pushed <- t(vapply(prices, function(price) push(stream, price), numeric(3)))
    expect_identical(unname(pushed), unname(quorvane(prices, n)))
  }
})

test_that("push_many across batches and a saved state goes on with the same bits", {
  prices <- prices_with_holes()
  n <- 14
  whole <- quorvane(prices, n)
  for (cut in c(1, 13, 15, 50, 52, 199, 330, 399)) {
    stream <- quorvane_stream(n)
    first <- push_many(stream, prices[seq_len(cut)])
    bytes <- save_stream(stream)
    expect_type(bytes, "raw")
    loaded <- load_stream(bytes)
    expect_identical(save_stream(loaded), bytes)
    rest <- push_many(loaded, prices[-seq_len(cut)])
    expect_identical(unname(rbind(first, rest)), unname(whole), label = sprintf("cut after %d", cut))
    # the original goes on the same way as its copy
    expect_identical(push_many(stream, prices[-seq_len(cut)]), rest)
  }
})

test_that("a loaded state whose last window holds a missing price gives NA until the window is clean", {
  prices <- prices_with_holes()
  n <- 10
  stream <- quorvane_stream(n)
  push_many(stream, prices[1:205])  # the NaN at 200 is in the last window
  loaded <- load_stream(save_stream(stream))
  expect_identical(unname(push_many(loaded, prices[206:400])), unname(quorvane(prices, n)[206:400, ]))
})

test_that("peek gives what push gives and takes nothing", {
  prices <- prices_with_holes()
  stream <- quorvane_stream(20)
  expect_identical(peek(stream, 1), c(phasor = NA_real_, cycle_period = NA_real_, trend_state = NA_real_))
  push_many(stream, prices[1:100])
  before <- save_stream(stream)
  for (price in c(prices[101], 0, -1e30, NA, Inf)) {
    forming <- peek(stream, price)
    expect_identical(save_stream(stream), before)
    expect_identical(forming, push(load_stream(before), price))
  }
})

test_that("push_many keeps the class and index of a series", {
  days <- as.Date("2024-01-01") + 0:99
  prices <- xts::xts(prices_with_holes()[1:100], order.by = days)
  stream <- quorvane_stream(5)
  values <- push_many(stream, prices)
  expect_s3_class(values, "xts")
  expect_identical(zoo::index(values), zoo::index(prices))
  expect_identical(colnames(values), c("phasor", "cycle_period", "trend_state"))
  expect_identical(unname(zoo::coredata(values)), unname(quorvane(as.vector(prices), 5)))
  expect_output(print(stream), "n = 5, 100 prices taken")
})

test_that("load_stream refuses bytes that are not a whole state, saying why", {
  stream <- quorvane_stream(20)
  push_many(stream, prices_with_holes()[1:60])
  bytes <- save_stream(stream)
  edited <- function(at, value) replace(bytes, at, as.raw(value))
  unsealed <- function(state) state[seq_len(length(state) - 16L)]
  cases <- list(
    list(state = bytes[1:40], message = "shorter than a state's header"),
    list(state = bytes[-length(bytes)], message = "but a stream's state of period 20 is"),
    list(state = c(bytes, as.raw(0)), message = "but a stream's state of period 20 is"),
    list(state = edited(8, 0x7F), message = "does not begin with a stream's tag"),
    list(state = edited(1, 0x02), message = "of another layout"),
    list(state = edited(9, 1), message = "period is not one a stream takes"),
    list(state = edited(100, xor(as.integer(bytes[100]), 1L)), message = "seal does not agree"),
    # the lowest bit of the previous angle: a consistent state, which only the seal tells from the saved one
    list(state = edited(17, xor(as.integer(bytes[17]), 1L)), message = "seal does not agree"),
    list(state = unsealed(edited(100, xor(as.integer(bytes[100]), 1L))), message = "damaged or edited bytes"),
    list(state = "not raw", message = "must be a raw vector"))
  for (case in cases) {
    expect_error(load_stream(case$state), case$message, fixed = TRUE, class = "quorvane_argument_error")
  }
})

test_that("a state saved without its seal, as earlier versions saved it, still loads after the check", {
  stream <- quorvane_stream(20)
  push_many(stream, prices_with_holes()[1:60])
  sealed <- save_stream(stream)
  expect_length(sealed, 1544L + 16L)
  loaded <- load_stream(sealed[seq_len(1544L)])
  expect_identical(save_stream(loaded), sealed)
})

test_that("a stream that R saved without its memory says so", {
  stream <- quorvane_stream(4)
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(stream, path)
  restored <- readRDS(path)
  expect_error(push(restored, 1), "memory is gone")
  expect_output(print(restored), "memory is gone")
})
