# The package against the native library's own bits, on the series of the
# platform comparison: its program (build/dev/tests/platform/quorvane_platform_comparison
# write FILE) writes each series' float inputs and the three exports'
# outputs, for every window it compares across platforms. The results file is
# QUORVANE_NATIVE_RESULTS; the suite's R package check sets it.

native_cases <- function(path) {
  lines <- readLines(path)
  heads <- grep("^(case|result) ", lines)
  cases <- list()
  for (h in heads) {
    words <- strsplit(lines[h], " ", fixed = TRUE)[[1L]]
    if (words[1L] == "case") {
      count <- as.integer(words[3L])
      cases[[words[2L]]] <- list(input = floats_of_hex(lines[h + seq_len(count)]), results = list())
      current <- words[2L]
    } else if (words[3L] %in% c("0", "1", "2")) {  # the three exports; "3" is the double angles
      count <- length(cases[[current]]$input)
      key <- paste(words[2L], words[3L])
      cases[[current]]$results[[key]] <- as.numeric(paste0("0x", lines[h + seq_len(count)]))
    }
  }
  cases
}

test_that("every indicator alone and quorvane() give the native library's bits on every series and window", {
  path <- Sys.getenv("QUORVANE_NATIVE_RESULTS")
  if (!nzchar(path)) skip("QUORVANE_NATIVE_RESULTS is not set: no native results to compare with")
  cases <- native_cases(path)
  expect_gte(length(cases), 10L)
  functions <- list(phasor, cycle_period, trend_state)
  compared <- 0L
  for (name in names(cases)) {
    input <- cases[[name]]$input
    periods <- unique(as.integer(sub(" .*", "", names(cases[[name]]$results))))
    for (n in periods) {
      missing <- expected_missing(input, n)
      all_three <- quorvane(input, n)
      for (k in 1:3) {
        expected <- cases[[name]]$results[[paste(n, k - 1L)]]
        expect_bits(functions[[k]](input, n), expected, missing, sprintf("%s, n = %d, indicator %d alone", name, n, k))
        expect_bits(all_three[, k], expected, missing, sprintf("%s, n = %d, indicator %d of quorvane()", name, n, k))
        compared <- compared + 1L
      }
    }
  }
  expect_gte(compared, 300L)
})

test_that("a matrix of the comparison's series is computed column by column, with the same bits", {
  path <- Sys.getenv("QUORVANE_NATIVE_RESULTS")
  if (!nzchar(path)) skip("QUORVANE_NATIVE_RESULTS is not set: no native results to compare with")
  cases <- native_cases(path)
  prices <- vapply(cases, function(case) case$input, numeric(length(cases[[1L]]$input)))
  table <- quorvane(prices, 20)
  expect_identical(dim(table), c(nrow(prices), 3L * ncol(prices)))
  for (j in seq_along(cases)) {
    missing <- expected_missing(prices[, j], 20L)
    for (k in 1:3) {
      expect_bits(table[, 3L * (j - 1L) + k], cases[[j]]$results[[paste(20L, k - 1L)]], missing,
                  sprintf("column %s, indicator %d", names(cases)[j], k))
    }
  }
})
