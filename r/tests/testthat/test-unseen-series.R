# Series that no native program has seen: drawn here, from R's own generator,
# and given to the native build's quorvane command (QUORVANE_COMMAND, which
# the suite's R package check sets), whose output carries the library's
# float values and leaves empty the fields that the same missing rule blanks.

command_values <- function(command, prices, n) {
  input <- tempfile(fileext = ".csv")
  on.exit(unlink(input))
  text <- ifelse(is.na(prices), "NA", sprintf("%.17g", prices))
  writeLines(c("close", text), input)
  output <- system2(command, c("--period", n, shQuote(input)), stdout = TRUE)
  expect_null(attr(output, "status"))
  utils::read.csv(text = output, colClasses = "numeric", na.strings = "")
}

test_that("series drawn afresh give the bits of the native command, missing prices included", {
  command <- Sys.getenv("QUORVANE_COMMAND")
  if (!nzchar(command)) skip("QUORVANE_COMMAND is not set: no native command to compare with")
  set.seed(20270103)
  cases <- list(
    list(n = 20L, prices = 100 + cumsum(stats::rnorm(3000))),
    list(n = 2L, prices = 5 + cumsum(stats::runif(500, -0.01, 0.01))),
    list(n = 7L, prices = 1e4 * exp(cumsum(stats::rnorm(1500, sd = 0.02)))),
    list(n = 48L, prices = 50 + 10 * sin(2 * pi * (1:2000) / stats::runif(1, 8, 60)) + stats::rnorm(2000)),
    list(n = 13L, prices = replace(200 + cumsum(stats::rnorm(1200)), c(5, 300, 301, 302, 900, 1199), NA)))
  for (case in cases) {
    native <- command_values(command, case$prices, case$n)
    ours <- quorvane(case$prices, case$n)
    expect_identical(nrow(native), length(case$prices))
    for (k in 1:3) {
      column <- c("phasor", "cycle_period", "trend_state")[k]
      theirs <- native[[column]]
      what <- sprintf("n = %d, %s", case$n, column)
      expect_identical(is.na(ours[, k]), is.na(theirs), label = what)
      expect_bits(ours[, k], float_bits(theirs), is.na(theirs), what)
    }
  }
})
