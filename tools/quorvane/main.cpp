// quorvane: the three cycle indicators of a price series in a CSV file.
//
//   quorvane prices.csv                       all three series, to standard output
//   quorvane --period 14 --indicator trend -  prices from standard input
//   quorvane prices.csv --output out.csv      out.csv appears only if the run succeeds
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "IndicatorTable.h"
#include "OutputFile.h"
#include "PriceTable.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "unknown"
#endif

namespace {

using namespace quorvane::tool;

constexpr int kInputFailure = 1;
constexpr int kUsageFailure = 2;

IndicatorChoice ChoiceOf(const std::string &indicator) {
  IndicatorChoice choice;
  if (indicator != "all") {
    choice.phasor = indicator == "phasor";
    choice.cyclePeriod = indicator == "period";
    choice.trendState = indicator == "trend";
  }
  return choice;
}

PriceTable ReadInput(const std::string &file, const ReadOptions &options) {
  if (file == "-") return ReadPriceTable(stdin, "<stdin>", options);
  std::FILE *stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) throw InputError(file + ": cannot be read: " + std::strerror(errno));
  try {
    PriceTable table = ReadPriceTable(stream, file, options);
    std::fclose(stream);
    return table;
  } catch (...) {
    std::fclose(stream);
    throw;
  }
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"Writes the cycle indicators of a price series: the phasor angle of its dominant\n"
               "cycle, the cycle period and the trend state, as CSV, a row per input row.",
               "quorvane"};
  std::string file;
  app.add_option("file", file,
                 "CSV file of prices, oldest first; - or none for standard input. A header row names the "
                 "columns; a file of one number a line needs none");
  int32_t period = 20;
  app.add_option("-p,--period", period, "analysis window, in samples")->capture_default_str();
  std::string indicator = "all";
  app.add_option("-i,--indicator", indicator, "which series to write")
      ->check(CLI::IsMember({"phasor", "period", "trend", "all"}))
      ->capture_default_str();
  ReadOptions options;
  app.add_option("-c,--column", options.column,
                 "the price column, by its header, in any case (without it: close, or the one numeric column)")
      ->capture_default_str();
  bool newestFirst = false;
  app.add_flag("--newest-first", newestFirst,
               "the rows run newest first (as many data vendors write them); the output keeps their order");
  std::string output;
  app.add_option("-o,--output", output, "write to this file rather than to standard output");
  app.set_version_flag("--version", "quorvane " QUORVANE_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    return app.exit(error) == 0 ? 0 : kUsageFailure;
  }
  options.columnGiven = app.count("--column") > 0;
  if (file.empty()) {
    if (isatty(STDIN_FILENO)) {
      std::fprintf(stderr, "quorvane: no input: name a CSV file, or pipe one in\n"
                           "Run with --help for more information.\n");
      return kUsageFailure;
    }
    file = "-";
  }

  try {
    const PriceTable table = ReadInput(file, options);
    const IndicatorChoice choice = ChoiceOf(indicator);
    const IndicatorSeries series = ComputeIndicators(table.prices, period, choice, newestFirst);
    if (output.empty()) {
      WriteIndicatorTable(stdout, table, choice, series);
    } else {
      OutputFile out(output);
      WriteIndicatorTable(out.stream(), table, choice, series);
      out.Commit();
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return kInputFailure;
  }
  return 0;
}
