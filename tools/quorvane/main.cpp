// quorvane: the three cycle indicators of a price series in a CSV file.
//
//   quorvane prices.csv                       all three series, to standard output
//   quorvane --period 14 --indicator trend -  prices from standard input
//   quorvane prices.csv --output out.csv      out.csv appears only if the run succeeds
//   feed | quorvane --follow                  each row written as soon as its line arrives
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FollowIndicators.h"
#include "IndicatorTable.h"
#include "OutputFile.h"
#include "PriceTable.h"
#include "SystemErrors.h"
#include "ThousandsMarks.h"
#include "quorvane_stream.h"

#ifndef QUORVANE_VERSION
#  define QUORVANE_VERSION "unknown"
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
  if (file == "-") return ReadPriceTable(stdin, InputName(file), options);
  std::FILE *stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) throw CannotRead(file);
  try {
    PriceTable table = ReadPriceTable(stream, file, options);
    std::fclose(stream);
    return table;
  } catch (...) {
    std::fclose(stream);
    throw;
  }
}

// Periods are decimal: 020 is twenty, and 0x14 is no number at all.
bool ParsePeriod(const std::string &text, int32_t &period) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), period, 10);
  return error == std::errc() && end == text.data() + text.size();
}

// Digits only, but more than the library's period (a 32-bit integer) holds.
bool IsPeriodTooLarge(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
         text.find_first_not_of('0') != std::string::npos;
}

// A delimiter as given on the command line: one character, or tab, comma or
// semicolon by name; 0 where it is none of these.
char ParseDelimiter(const std::string &text) {
  if (text == "tab" || text == "\\t") return '\t';
  if (text == "comma") return ',';
  if (text == "semicolon") return ';';
  if (text.size() == 1 && text[0] != '"' && text[0] != '\r' && text[0] != '\n') return text[0];
  return 0;
}

// Runs the command's work; what it throws is reported on one line, exit 1.
template <typename Work>
int ReportingErrors(Work &&work) {
  try {
    work();
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "quorvane: out of memory\n");
    return kInputFailure;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return kInputFailure;
  }
  return 0;
}

// What a run does, as its command line settles it.
struct RunOptions {
  std::string file;    // "-": standard input
  std::string output;  // --output; empty: standard output
  ReadOptions read;
  int32_t period = 0;
  IndicatorChoice choice;
  bool newestFirst = false;
  bool follow = false;
  char outputDelimiter = 0;  // 0: the input's
  int64_t maxSeries = 0;     // 0: the default for the period
};

// The command line read: the run it asks for, or the status to exit with at
// once (after --help, --version or a usage error, whose text is written).
struct CommandLine {
  std::optional<RunOptions> run;
  int exitStatus = 0;
};

CommandLine ExitAtOnce(int status) { return CommandLine{std::nullopt, status}; }

CommandLine UsageError(const std::string &message) {
  std::fprintf(stderr, "quorvane: %s\nRun with --help for more information.\n", message.c_str());
  return ExitAtOnce(kUsageFailure);
}

// The smallest window the indicators make sense over: a cycle of two samples.
constexpr int32_t kSmallestPeriod = 2;

// The options and their checks, in the order the messages are given: the
// first option that cannot be taken is the one reported.
CommandLine ParseCommandLine(int argc, char **argv) {
  RunOptions run;
  CLI::App app{
      "Writes the cycle indicators of a price series: the phasor angle of its dominant\n"
      "cycle, the cycle period and the trend state, as CSV, a row per input row.",
      "quorvane"};
  app.add_option("file", run.file,
                 "CSV file of prices, oldest first; - or none for standard input. A header row names the "
                 "columns; a file of one number a line needs none");
  std::string periodText = "20";
  app.add_option("-p,--period", periodText, "analysis window, in samples (a decimal number, 2 or more)")
      ->capture_default_str();
  std::string indicator = "all";
  app.add_option("-i,--indicator", indicator, "which series to write")
      ->check(CLI::IsMember({"phasor", "period", "trend", "all"}))
      ->capture_default_str();
  ReadOptions &options = run.read;
  app.add_option("-c,--column", options.column,
                 "the price column, by its header, in any case, space, _ and - alike (without it: close, or "
                 "the one numeric column)")
      ->capture_default_str();
  app.add_flag("--newest-first", run.newestFirst,
               "the rows run newest first (as many data vendors write them); the output keeps their order");
  app.add_flag("--sort", options.sort,
               "the rows may come in any order: each series is computed in time order, and the rows are written "
               "in time order (under --by, all symbols' rows together, a date-time's rows in the file's order)");
  std::string thousandsName;
  app.add_option("--thousands", thousandsName,
                 "the prices are grouped in thousands by this mark: , . ' space or nnbsp (1,234.56 1.234,56 "
                 "1'234.56 1 234,56)");
  app.add_flag("--no-header", options.noHeader,
               "the file has no header row: every row is data, and --column N (from 1) names the price's column");
  app.add_option("--date-format", options.dateFormat,
                 "the form of the dates, strptime-style (%Y %y %m %d %H %I %M %S %f %p %z %b), or epoch-s, "
                 "epoch-ms, epoch-us, epoch-ns or excel for dates written as one number, where the forms found by "
                 "themselves read them two ways or not at all");
  app.add_option("--skip-rows", options.skipRows,
                 "skip this many lines before the header (a title, notes); # comment lines and a title line "
                 "above the header are skipped without it")
      ->type_name("N");
  app.add_option("--by", options.by,
                 "compute each value of this column (a symbol) as a series of its own, in its rows' order");
  app.add_flag("--strict", options.strict, "a missing price (empty, null, NA, N/A, #N/A, NaN, -) is an error");
  std::string delimiterText, outputDelimiterText;
  app.add_option("--delimiter", delimiterText,
                 "the input's delimiter (a character, or tab); without it: a comma, semicolon or tab, "
                 "found from the header line");
  app.add_flag("--decimal-comma", options.decimalComma,
               "prices are written 101,25 (found by itself in a semicolon- or tab-separated file)");
  app.add_option("--output-delimiter", outputDelimiterText, "the output's delimiter (without it: the input's)");
  app.add_option("-o,--output", run.output, "write to this file rather than to standard output");
  app.add_flag("-f,--follow", run.follow,
               "write each row, flushed, as soon as its line has been read (a live feed on a pipe); see below");
  std::string maxSeriesText;
  app.add_option("--max-series", maxSeriesText,
                 "with --follow: the most series (--by symbols) the run holds; without it, as many as fit in "
                 "256 MiB at the period (about 160,000 at period 20, 11,000 at 1000, 11 at 1000000)")
      ->type_name("N");
  app.footer(
      "With --follow, the rows are those a run over the whole input writes, byte for byte. Each series\n"
      "(each --by symbol, from its first row) is a stream of its own, and no row is kept. A file is read\n"
      "to its end (to follow a growing file: tail -f -n +1 FILE | quorvane --follow). A date earlier than\n"
      "its series' previous one stops the run at its row, as does a decimal comma after rows were\n"
      "written with decimal points. Not with --newest-first (a feed runs oldest first), nor with --output\n"
      "(its file appears only whole): redirect standard output instead, or use tee.");
  app.set_version_flag("--version", "quorvane " QUORVANE_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    return ExitAtOnce(app.exit(error) == 0 ? 0 : kUsageFailure);
  }
  options.columnGiven = app.count("--column") > 0;
  if (app.count("--output") > 0 && run.output.empty()) {
    return UsageError("--output: an empty name names no file (leave --output out to write to standard output)");
  }
  if (!ParsePeriod(periodText, run.period) && IsPeriodTooLarge(periodText)) {
    return UsageError("--period " + periodText + " is too large: the longest window the library takes is " +
                      std::to_string(INT32_MAX) + " samples");
  }
  if (!ParsePeriod(periodText, run.period)) {
    return UsageError("--period: \"" + periodText + "\" is not a whole number of samples in decimal");
  }
  if (run.period < kSmallestPeriod) {
    return UsageError("--period " + std::to_string(run.period) + " is too short: the smallest useful window is " +
                      std::to_string(kSmallestPeriod) + " samples");
  }
  if (!delimiterText.empty()) {
    options.delimiter = ParseDelimiter(delimiterText);
    if (options.delimiter == 0) return UsageError("--delimiter: \"" + delimiterText + "\" is not one character");
  }
  if (!outputDelimiterText.empty()) {
    run.outputDelimiter = ParseDelimiter(outputDelimiterText);
    if (run.outputDelimiter == 0) {
      return UsageError("--output-delimiter: \"" + outputDelimiterText + "\" is not one character");
    }
  }
  if (!thousandsName.empty() || app.count("--thousands") > 0) {
    // A space itself names the space too, as a shell passes --thousands ' '.
    options.thousands = std::string(ThousandsMarkNamed(thousandsName == " " ? "space" : thousandsName));
    if (options.thousands.empty()) {
      return UsageError("--thousands: \"" + thousandsName + "\" is none of the grouping marks (" + ThousandsNames() +
                        ")");
    }
  }
  if (options.noHeader && options.columnGiven) {
    size_t number = 0;
    const std::string &text = options.column;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    if (error != std::errc() || end != text.data() + text.size() || number == 0) {
      return UsageError("--no-header: --column \"" + text + "\" must be the price's column number, from 1");
    }
    options.priceColumnNumber = number;
  }
  if (options.sort && run.newestFirst) {
    return UsageError("--sort puts the rows in time order, oldest first: it cannot take --newest-first");
  }
  if (options.sort && run.follow) {
    return UsageError("--follow writes each row as it arrives: it cannot wait for all of them to --sort them");
  }
  options.newestFirst = run.newestFirst;
  if (options.decimalComma && options.delimiter == ',') {
    return UsageError("--decimal-comma cannot be read in a comma-separated file");
  }
  // A followed run writes rows before the input has ended: nothing of the
  // whole input can be waited for. Newest first would need the last row
  // first, and an --output file appears whole or not at all, which a row
  // written as it arrives cannot.
  if (run.follow && run.newestFirst) {
    return UsageError("--follow reads rows as they arrive, oldest first: it cannot take --newest-first");
  }
  if (run.follow && !run.output.empty()) {
    return UsageError(
        "--follow writes each row as it arrives, but an --output file appears only whole, at the "
        "end: redirect standard output instead (> FILE, or | tee FILE)");
  }
  if (app.count("--max-series") > 0) {
    if (!run.follow) return UsageError("--max-series limits the series of a followed run: it takes --follow");
    const auto [end, error] =
        std::from_chars(maxSeriesText.data(), maxSeriesText.data() + maxSeriesText.size(), run.maxSeries, 10);
    if (maxSeriesText.empty() || maxSeriesText[0] == '-' || error != std::errc() ||
        end != maxSeriesText.data() + maxSeriesText.size() || run.maxSeries < 1) {
      return UsageError("--max-series: \"" + maxSeriesText +
                        "\" is not a whole number of series, 1 or more, in decimal");
    }
  }
  if (run.follow && !FollowTakesPeriod(run.period)) {
    return UsageError("--period " + std::to_string(run.period) + " is too long for --follow: its longest window is " +
                      std::to_string(QUORVANE_STREAM_MAX_PERIOD) + " samples");
  }
  if (run.file.empty()) {
    if (isatty(STDIN_FILENO)) return UsageError("no input: name a CSV file, or pipe one in");
    run.file = "-";
  }
  run.choice = ChoiceOf(indicator);
  return CommandLine{std::move(run), 0};
}

// The run the command line asked for: a followed run, or the whole input
// read, computed and written.
int Run(const RunOptions &run) {
  if (run.follow) {
    return ReportingErrors([&] {
      FollowIndicators(run.file, run.read, run.period, run.choice, run.outputDelimiter, stdout, "standard output",
                       run.maxSeries);
    });
  }

  return ReportingErrors([&] {
    // The output is opened first: a path that cannot be written is reported
    // before the input is read, and a temporary file exists, to be removed on
    // a signal, from the start.
    std::unique_ptr<OutputFile> out;
    if (!run.output.empty()) out = std::make_unique<OutputFile>(run.output);
    PriceTable table = ReadInput(run.file, run.read);
    const IndicatorSeries series = ComputeIndicators(table, run.period, run.choice, run.newestFirst);
    OutputFormat format;
    format.delimiter = run.outputDelimiter != 0 ? run.outputDelimiter : table.delimiter;
    format.decimalComma = table.decimalComma;
    if (out == nullptr) {
      WriteIndicatorTable(stdout, "standard output", table, run.choice, series, format);
    } else {
      WriteIndicatorTable(out->stream(), out->path(), table, run.choice, series, format);
      out->Commit();
    }
  });
}

}  // namespace

int main(int argc, char **argv) {
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  return commandLine.run ? Run(*commandLine.run) : commandLine.exitStatus;
}
