# read_prices() against read.csv() and an xts on POSIXct made from its dates,
# in the same run, on a file of one-minute bars (Date,Open,High,Low,Close,
# Volume, a random walk with a fixed seed, as python/benchmarks/read_prices.py
# writes them). Times the two alternately, prints the medians and their ratio
# (above 1: read_prices is the faster), and checks that both give the same
# prices and dates.
#
#   R_LIBS=build/dev/r/check/quorvane.Rcheck Rscript r/bench/read_prices.R [ROWS] [PASSES]
#
# Pin it to one core with taskset -c N for steadier figures.
arguments <- commandArgs(trailingOnly = TRUE)
rows <- if (length(arguments) > 0L) as.integer(arguments[1L]) else 1000000L
passes <- if (length(arguments) > 1L) as.integer(arguments[2L]) else 5L
library(quorvane)

set.seed(7)
close <- round(100 + cumsum(stats::rnorm(rows, 0, 0.05)), 2)
stamps <- as.POSIXct("2020-01-01 09:30:00", tz = "UTC") + 60 * (seq_len(rows) - 1)
path <- tempfile("bars-", fileext = ".csv")
on.exit(unlink(path))
utils::write.csv(data.frame(Date = format(stamps, "%Y-%m-%d %H:%M:%S"), Open = sprintf("%.2f", close),
                            High = sprintf("%.2f", close + 0.03), Low = sprintf("%.2f", close - 0.03),
                            Close = sprintf("%.2f", close), Volume = sample(100:9999, rows, TRUE)),
                 path, row.names = FALSE, quote = FALSE)

with_read_csv <- function() {
  frame <- utils::read.csv(path)
  xts::xts(frame$Close, order.by = as.POSIXct(frame$Date, format = "%Y-%m-%d %H:%M:%S", tz = "UTC"))
}
ours <- theirs <- numeric(passes)
for (pass in seq_len(passes)) {
  ours[pass] <- system.time(read <- read_prices(path))[["elapsed"]]
  theirs[pass] <- system.time(base <- with_read_csv())[["elapsed"]]
}
stopifnot(identical(as.vector(read), as.vector(base)),
          identical(as.numeric(zoo::index(read)), as.numeric(zoo::index(base))))
cat(sprintf("%d one-minute bars, median of %d:\n", rows, passes))
cat(sprintf("  read_prices                        %6.3f s\n", stats::median(ours)))
cat(sprintf("  read.csv + xts(as.POSIXct(Date))   %6.3f s\n", stats::median(theirs)))
cat(sprintf("  read_prices is %.2fx as fast, the same prices and dates\n", stats::median(theirs) / stats::median(ours)))
