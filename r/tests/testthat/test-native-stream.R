# The stream's saved bytes against the native stream library's, through the
# Python package on the native build (QUORVANE_PYTHON, QUORVANE_SOURCE_DIR,
# QUORVANE_NATIVE_STREAM_LIBRARY, which the suite's R package check sets):
# the same prices give the same bytes, and bytes from the native library load
# here and go on with the same values.

native_stream <- function(n, prices, following) {
  script <- paste(
    "import sys",
    "import numpy as np",
    "import quorvane",
    "words = sys.stdin.read().split()",
    "n, count = int(words[0]), int(words[1])",
    "bits = np.array([int(word, 16) for word in words[2:]], dtype=np.uint32).view(np.float32)",
    "stream = quorvane.Stream(period=n, missing='library')",
    "stream.push_many(bits[:count])",
    "print(stream.to_bytes().hex())",
    "print(' '.join(float(value).hex() for value in stream.push_many(bits[count:]).phasor))",
    sep = "\n")
  library <- Sys.getenv("QUORVANE_NATIVE_STREAM_LIBRARY")
  input <- tempfile()
  on.exit(unlink(input))
  bits <- float_bits(c(prices, following))
  writeLines(c(n, length(prices), sprintf("%04x%04x", bits %/% 65536, bits %% 65536)), input)
  environment <- c(sprintf("PYTHONPATH=%s", file.path(Sys.getenv("QUORVANE_SOURCE_DIR"), "python")),
                   sprintf("QUORVANE_STREAM_LIBRARY=%s", library),
                   sprintf("QUORVANE_LIBRARY=%s", file.path(dirname(library), "libQuorvane.so")))
  output <- system2(Sys.getenv("QUORVANE_PYTHON"), c("-c", shQuote(script)), stdin = input, stdout = TRUE,
                    env = environment)
  expect_null(attr(output, "status"))
  hex <- output[1L]
  list(bytes = as.raw(strtoi(substring(hex, seq(1L, nchar(hex), 2L), seq(2L, nchar(hex), 2L)), 16L)),
       phasor = suppressWarnings(as.numeric(strsplit(output[2L], " ", fixed = TRUE)[[1L]])))
}

test_that("a stream's bytes are the native stream library's, and its bytes load here", {
  if (!nzchar(Sys.getenv("QUORVANE_NATIVE_STREAM_LIBRARY")) || !nzchar(Sys.getenv("QUORVANE_PYTHON"))) {
    skip("QUORVANE_NATIVE_STREAM_LIBRARY and QUORVANE_PYTHON are not set: no native stream to compare with")
  }
  set.seed(31)
  walk <- 100 + cumsum(stats::rnorm(700))
  cases <- list(list(n = 20L, prices = walk[1:10]),
                list(n = 20L, prices = walk[1:500]),
                list(n = 7L, prices = replace(walk[1:300], c(296, 299), c(NA, Inf))),
                list(n = 300L, prices = walk))
  for (case in cases) {
    following <- walk[1:40] + 1
    native <- native_stream(case$n, case$prices, following)
    stream <- quorvane_stream(case$n)
    push_many(stream, case$prices)
    expect_identical(save_stream(stream), native$bytes)
    loaded <- load_stream(native$bytes)
    ours <- push_many(loaded, following)[, "phasor"]
    given <- !is.na(ours)
    expect_identical(float_bits(ours[given]), float_bits(native$phasor[given]))
  }
})
