# Run inside a fresh root with the installed package: reads the sample with
# read_prices, computes the indicators and compares them, bit for bit, with the
# command's golden output on the same file.
options(xts_check_TZ = FALSE)
library(quorvane)

# float_bits(): the package's own tests' float bit patterns. The golden text
# is each float's shortest form, so it too rounds back to the float it came from.
source("r/tests/testthat/helper-bits.R")

close <- read_prices("examples/sample-prices.csv")
ours <- as.matrix(quorvane(close, n = 20))
golden <- read.csv("tests/tool/golden/sample-indicators.csv")
theirs <- as.matrix(golden[, c("phasor", "cycle_period", "trend_state")])
if (!identical(dim(ours), dim(theirs))) stop("the package gives ", nrow(ours), " rows; the golden output has ", nrow(theirs))
if (!identical(format(zoo::index(close), "%Y-%m-%d"), golden$date)) stop("read_prices gives other dates than the golden output")
wrong <- which(is.na(ours) != is.na(theirs) | (!is.na(ours) & float_bits(ours) != float_bits(theirs)), arr.ind = TRUE)
if (nrow(wrong) > 0) stop("the package's indicators differ from the command's golden output at rows ", paste(head(unique(wrong[, 1]), 5), collapse = ", "))
cat(sprintf("quorvane %s for R %s: %d rows, the golden bits\n", packageVersion("quorvane"), getRversion(), nrow(ours)))
