# quorvane() on 500 symbols x 10,000 bars at period 20, against the C
# library doing the same work in the same run: many_symbols.c, linked with a
# native build's libraries, computes the three indicators of the same float
# prices, column by column in one thread, by one pass of the stream library a
# column (the package's way) and by the three exports. Prints the medians and
# the ratio to the faster C way, and checks that the bits are the same.
#
#   R_LIBS=build/dev/r/check/quorvane.Rcheck Rscript r/bench/many_symbols.R build/release [PASSES]
#
# (the build's libQuorvane.so and libQuorvaneStream.so; the package as the
# dev build's R check installs it, or from R CMD INSTALL). Pin it to one core
# with taskset -c N for steadier figures.
arguments <- commandArgs(trailingOnly = TRUE)
if (length(arguments) < 1L) stop("usage: Rscript r/bench/many_symbols.R BUILD_DIR [PASSES]")
build <- normalizePath(arguments[1L])
passes <- if (length(arguments) > 1L) as.integer(arguments[2L]) else 9L
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
root <- dirname(dirname(here))
library(quorvane)

rows <- 10000L
columns <- 500L
n <- 20L
set.seed(20270103)
prices <- matrix(100 + apply(matrix(stats::rnorm(rows * columns), rows), 2, cumsum), rows, columns)

work <- tempfile("quorvane-bench-")
dir.create(work)
on.exit(unlink(work, recursive = TRUE))
program <- file.path(work, "many_symbols")
compiled <- system2("cc", c("-O2", "-ffp-contract=off", "-I", shQuote(file.path(root, "include")),
                            shQuote(file.path(here, "many_symbols.c")), "-o", shQuote(program),
                            "-L", shQuote(build), "-lQuorvaneStream", "-lQuorvane",
                            paste0("-Wl,-rpath,", build)))
if (compiled != 0L) stop("cc could not build many_symbols.c against ", build)
input <- file.path(work, "prices.bin")
results <- file.path(work, "results.bin")
writeBin(as.vector(prices), input, size = 4L)  # the floats the library takes: each price rounded once
native <- system2(program, c(input, rows, columns, n, passes, results), stdout = TRUE)
native_ms <- stats::setNames(as.numeric(sub(".* ", "", native)), sub(" .*", "", native))

times <- numeric(passes)
for (pass in seq_len(passes)) {
  gc()
  times[pass] <- system.time(table <- quorvane(prices, n))[["elapsed"]]
}
r_ms <- 1000 * stats::median(times)

theirs <- readBin(results, "double", n = 3L * rows * columns, size = 4L)
ours <- as.vector(table)
same <- identical(is.na(ours), is.nan(theirs)) && all(ours[!is.na(ours)] == theirs[!is.nan(theirs)])
baseline <- min(native_ms)
cat(sprintf("quorvane() on %d x %d prices, n = %d, median of %d passes: %.1f ms\n", rows, columns, n, passes, r_ms))
cat(sprintf("the C library, the same work: %.1f ms by the stream library, %.1f ms by the three exports\n",
            native_ms[["stream"]], native_ms[["exports"]]))
cat(sprintf("ratio to the faster C way: %.2fx (target 1.5x); the same bits: %s\n", r_ms / baseline,
            if (same) "yes" else "NO"))
if (!same) quit(status = 1L)
