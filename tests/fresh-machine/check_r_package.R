# Run inside a fresh root with the installed package: reads the sample with
# read_prices, computes the indicators and compares them, bit for bit, with the
# command's golden output on the same file.
options(xts_check_TZ = FALSE)
library(quorvane)

# The 32-bit patterns of values rounded to float: the package's values are the
# library's floats widened to double, and the golden text is each float's
# shortest form, so both round back to the float they came from.
float_bits <- function(values) readBin(writeBin(as.double(values), raw(), size = 4L), "integer", n = length(values), size = 4L)

close <- read_prices("examples/sample-prices.csv")
ours <- as.matrix(quorvane(close, n = 20))
golden <- read.csv("tests/tool/golden/sample-indicators.csv")
theirs <- as.matrix(golden[, c("phasor", "cycle_period", "trend_state")])
if (!identical(dim(ours), dim(theirs))) stop("the package gives ", nrow(ours), " rows; the golden output has ", nrow(theirs))
if (!identical(format(zoo::index(close), "%Y-%m-%d"), golden$date)) stop("read_prices gives other dates than the golden output")
wrong <- which(is.na(ours) != is.na(theirs) | (!is.na(ours) & float_bits(ours) != float_bits(theirs)), arr.ind = TRUE)
if (nrow(wrong) > 0) stop("the package's indicators differ from the command's golden output at rows ", paste(head(unique(wrong[, 1]), 5), collapse = ", "))
cat(sprintf("quorvane %s for R %s: %d rows, the golden bits\n", packageVersion("quorvane"), getRversion(), nrow(ours)))
