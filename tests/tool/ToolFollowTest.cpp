// quorvane --follow: the bytes of a whole-file run, written a row at a time
// as the rows arrive.
//
// In process, the reader and the follower are fed a table of inputs in pieces
// of every size down to a byte, against the whole-file reader and writer. As
// a child process, the command runs on the bundled sample and on a pipe that
// the test writes a part at a time, waiting for each part's rows to come out
// before it writes the next; and on usage errors and bad rows mid-stream.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FollowIndicators.h"
#include "IndicatorTable.h"
#include "PriceTable.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/TestSeries.h"

#ifndef QUORVANE_TOOL_PATH
#  error "QUORVANE_TOOL_PATH names the quorvane command"
#endif
#ifndef QUORVANE_SAMPLE_PRICES
#  error "QUORVANE_SAMPLE_PRICES names examples/sample-prices.csv"
#endif

namespace {

using namespace quorvane::tool;

std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string &SamplePrices() {
  static const std::string text = ReadWholeFile(QUORVANE_SAMPLE_PRICES);
  return text;
}

// What a stream of bytes written to a FILE came to.
class MemoryOutput {
 public:
  MemoryOutput() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryOutput() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  std::FILE *file() { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  std::FILE *file_;
};

struct RunSettings {
  ReadOptions options;
  int32_t period = 20;
  IndicatorChoice choice;
  char outputDelimiter = 0;
};

std::string WholeFileOutput(const std::string &input, const RunSettings &run) {
  PriceTable table = ReadPriceTable(input, "<stdin>", run.options);
  const IndicatorSeries series = ComputeIndicators(table, run.period, run.choice, false);
  OutputFormat format;
  format.delimiter = run.outputDelimiter != 0 ? run.outputDelimiter : table.delimiter;
  format.decimalComma = table.decimalComma;
  MemoryOutput out;
  WriteIndicatorTable(out.file(), "memory", table, run.choice, series, format);
  return out.Text();
}

// The input fed in pieces of `piece` bytes, as read(2) may return them.
std::string FollowedOutput(const std::string &input, const RunSettings &run, size_t piece) {
  MemoryOutput out;
  ReadOptions options = run.options;
  options.refuseFallingDates = true;
  IndicatorFollower follower(out.file(), "memory", "<stdin>", run.period, run.choice, run.outputDelimiter);
  PriceTableReader reader("<stdin>", options, &follower);
  for (size_t at = 0; at < input.size(); at += piece) reader.Feed(std::string_view(input).substr(at, piece));
  (void)reader.Finish();
  return out.Text();
}

// A random walk of prices with two decimals, and a date a row.
std::vector<std::string> Prices(int32_t count, uint64_t seed) {
  const std::vector<float> walk = testseries::RandomWalk(count, seed, 100.0, 1.5);
  std::vector<std::string> prices;
  char text[32];
  for (float price : walk) {
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(price));
    prices.push_back(text);
  }
  return prices;
}

std::string Date(int32_t day) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-%02d-%02d", 1 + day / 28, 1 + day % 28);
  return text;
}

struct Input {
  const char *name;
  std::string text;
  RunSettings run;
  std::vector<int32_t> periods;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  const std::vector<std::string> prices = Prices(120, 7);
  auto dated = [&](const char *header, const char *lineEnd, auto price) {
    std::string text = header;
    text += lineEnd;
    for (int32_t i = 0; i < 120; ++i) text += Date(i) + "," + price(i) + lineEnd;
    return text;
  };
  const std::vector<int32_t> periods = {2, 3, 7, 20, 50};

  inputs.push_back({"the bundled sample", SamplePrices(), {}, {2, 20, 50}});
  inputs.push_back({"missing prices in every spelling",
                    dated("Date,Close", "\n",
                          [&](int32_t i) -> std::string {
                            const char *missing[] = {"", "null", "NA", "N/A", "#N/A", "NaN", "-", "inf"};
                            return i % 13 == 5 ? missing[(i / 13) % 8] : prices[static_cast<size_t>(i)];
                          }),
                    {},
                    periods});
  inputs.push_back({"a run of missing prices at the start",
                    dated("Date,Close", "\n",
                          [&](int32_t i) { return i < 9 ? std::string("null") : prices[static_cast<size_t>(i)]; }),
                    {},
                    periods});
  inputs.push_back({"CRLF line ends",
                    dated("Date,Close", "\r\n", [&](int32_t i) { return prices[static_cast<size_t>(i)]; }),
                    {},
                    periods});
  inputs.push_back({"lone CR line ends",
                    dated("Date,Close", "\r", [&](int32_t i) { return prices[static_cast<size_t>(i)]; }),
                    {},
                    periods});
  {
    std::string text = "\xEF\xBB\xBF\"Name\",\"Date\",\"Adj Close\"\r\n";
    for (int32_t i = 0; i < 120; ++i) {
      text += std::string(i % 2 ? "\"Acme, \"\"Inc.\"\"\"" : "Acme") + "," + Date(i) + ",\" " +
              prices[static_cast<size_t>(i)] + " \"\r\n";
    }
    RunSettings run;
    run.options.column = "adj_close";
    run.options.columnGiven = true;
    inputs.push_back({"quoted fields, a byte-order mark, a named column", text, run, periods});
  }
  {
    std::string text;
    for (int32_t i = 0; i < 120; ++i) text += prices[static_cast<size_t>(i)] + (i + 1 < 120 ? "\n" : "");
    inputs.push_back({"no header, and no line end at the end", text, {}, periods});
  }
  {
    // Three symbols interleaved, of different lengths, one with a gap.
    std::string text = "Symbol,Date,Close\n";
    const std::vector<std::string> other = Prices(120, 8), third = Prices(40, 9);
    for (int32_t i = 0; i < 120; ++i) {
      text += "AAA," + Date(i) + "," + prices[static_cast<size_t>(i)] + "\n";
      text += "BBB," + Date(i) + "," + (i == 30 ? std::string("null") : other[static_cast<size_t>(i)]) + "\n";
      if (i % 3 == 0) text += "CCC," + Date(i) + "," + third[static_cast<size_t>(i / 3)] + "\n";
    }
    RunSettings run;
    run.options.by = "symbol";
    inputs.push_back({"--by with interleaved symbols", text, run, periods});
  }
  {
    std::string text =
        "Datum;Er\xC3\xB6"
        "ffnung;Schluss\n";
    for (int32_t i = 0; i < 120; ++i) {
      // Whole numbers first: the decimal mark comes with the first comma.
      std::string price = i < 6 ? std::to_string(100 + i) : prices[static_cast<size_t>(i)];
      for (char &c : price) c = c == '.' ? ',' : c;
      text += Date(i) + ";1;" + price + "\n";
    }
    RunSettings run;
    run.options.column = "schluss";
    run.options.columnGiven = true;
    inputs.push_back({"semicolons and decimal commas", text, run, {7, 20}});
    RunSettings commas = run;
    commas.outputDelimiter = ',';
    inputs.push_back({"decimal commas read, written with points", text, commas, {2, 20}});
  }
  {
    std::string text = "date\tclose\n";
    for (int32_t i = 0; i < 120; ++i) text += Date(i) + "\t" + prices[static_cast<size_t>(i)] + "\n";
    RunSettings run;
    run.choice.phasor = run.choice.cyclePeriod = false;
    inputs.push_back({"tabs, one series", text, run, {3, 20}});
  }
  inputs.push_back({"a header and no rows", "Date,Close\n", {}, {20}});
  return inputs;
}

TEST(Follow, WritesTheBytesOfAWholeFileRunWhateverPiecesTheInputComesIn) {
  for (const Input &input : Inputs()) {
    for (int32_t period : input.periods) {
      SCOPED_TRACE(std::string(input.name) + ", period " + std::to_string(period));
      RunSettings run = input.run;
      run.period = period;
      const std::string expected = WholeFileOutput(input.text, run);
      for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, input.text.size() + 1}) {
        EXPECT_EQ(expected, FollowedOutput(input.text, run, piece)) << "pieces of " << piece << " bytes";
        if (piece == 1 && ::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A row's output goes out before the next line is read: the rows so far are
// written when the input stops inside a line.
TEST(Follow, EachRowIsWrittenWhenItsLineEnds) {
  MemoryOutput out;
  ReadOptions options;
  IndicatorFollower follower(out.file(), "memory", "<stdin>", 2, {}, 0);
  PriceTableReader reader("<stdin>", options, &follower);
  reader.Feed("date,close\n2024-01-01,10\n2024-01-02,1");
  EXPECT_EQ("date,close,phasor,cycle_period,trend_state\n2024-01-01,10,,,\n", out.Text());
  reader.Feed("1\n2024-01-03,12\r");
  EXPECT_EQ("date,close,phasor,cycle_period,trend_state\n2024-01-01,10,,,\n2024-01-02,11,,,\n2024-01-03,12,,,\n",
            out.Text());
}

// ---- the command as a child process ----

struct Result {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the command with `input` as its standard input (a file).
Result RunTool(const std::vector<std::string> &arguments, const std::string &input) {
  const ScratchFile inFile("quorvane-follow-in"), outFile("quorvane-follow-out"), errFile("quorvane-follow-err");
  const std::string &in = inFile.path(), &out = outFile.path(), &err = errFile.path();
  WriteFile(in, input);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_TRUNC),
                        open(err.c_str(), O_WRONLY | O_TRUNC)};
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    std::vector<char *> argv = {const_cast<char *>(QUORVANE_TOOL_PATH)};
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(QUORVANE_TOOL_PATH, argv.data());
    _exit(127);
  }
  Result result;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadWholeFile(out);
  result.err = ReadWholeFile(err);
  return result;
}

TEST(FollowCommand, WritesTheGoldenBytesFromAPipeAndFromAFile) {
  for (const char *period : {"2", "20", "50"}) {
    SCOPED_TRACE(std::string("period ") + period);
    const Result batch = RunTool({"--period", period, "-"}, SamplePrices());
    ASSERT_EQ(0, batch.status) << batch.err;
    if (std::string(period) == "20") {
      EXPECT_EQ(ReadWholeFile(QUORVANE_SOURCE_DIR "/tests/tool/golden/sample-indicators.csv"), batch.out);
    }
    const Result piped = RunTool({"--follow", "--period", period}, SamplePrices());
    EXPECT_EQ(0, piped.status) << piped.err;
    EXPECT_EQ(batch.out, piped.out);
    const Result named = RunTool({"-f", "--period", period, QUORVANE_SAMPLE_PRICES}, "");
    EXPECT_EQ(0, named.status) << named.err;
    EXPECT_EQ(batch.out, named.out);
  }
  const Input interleaved = Inputs()[7];
  ASSERT_EQ(std::string("--by with interleaved symbols"), interleaved.name);
  const Result batch = RunTool({"--by", "Symbol", "-p", "7"}, interleaved.text);
  ASSERT_EQ(0, batch.status) << batch.err;
  const Result followed = RunTool({"--by", "Symbol", "-p", "7", "--follow"}, interleaved.text);
  EXPECT_EQ(0, followed.status) << followed.err;
  EXPECT_EQ(batch.out, followed.out);
}

// The command on a pipe the test holds open: each part of the input is
// written, and the rows of its complete lines must come out while the pipe
// is still open, before the next part is written.
TEST(FollowCommand, WritesRowsAsTheyArriveThroughAPipe) {
  ::signal(SIGPIPE, SIG_IGN);
  const Result batch = RunTool({"--period", "20", "-"}, SamplePrices());
  ASSERT_EQ(0, batch.status) << batch.err;

  int input[2], output[2];
  ASSERT_EQ(0, pipe(input));
  ASSERT_EQ(0, pipe(output));
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    execl(QUORVANE_TOOL_PATH, QUORVANE_TOOL_PATH, "--follow", "--period", "20", static_cast<char *>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(input[0]);
  close(output[1]);
  // On a failed assertion: the pipes closed, and the command ended and waited for.
  struct Cleanup {
    pid_t pid;
    int &in, &out;
    ~Cleanup() {
      if (in >= 0) close(in);
      if (out >= 0) close(out);
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } cleanup{pid, input[1], output[0]};

  // Where the input's and the output's line `n` start (the output has a row a line).
  auto lineStart = [](const std::string &text, int n) {
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return at;
  };
  std::string got;
  // Writes input[from, to) and reads what comes out until `expected` bytes
  // have, within 10 seconds of the write.
  auto step = [&](size_t from, size_t to, size_t expected) {
    size_t written = from;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < expected || written < to) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{output[0], POLLIN, 0}, {input[1], static_cast<short>(written < to ? POLLOUT : 0), 0}};
      if (poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
      if (fds[1].revents & POLLOUT) {
        const ssize_t n = write(input[1], SamplePrices().data() + written, std::min<size_t>(to - written, 4096));
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        char buffer[4096];
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  };

  const std::string &prices = SamplePrices();
  // The header and 40 rows, and half of the next line: its row must wait.
  const size_t part1 = lineStart(prices, 41) + 6;
  ASSERT_TRUE(step(0, part1, lineStart(batch.out, 41))) << "got " << got.size() << " bytes";
  EXPECT_EQ(batch.out.substr(0, lineStart(batch.out, 41)), got);
  pollfd quiet = {output[0], POLLIN, 0};
  EXPECT_EQ(0, poll(&quiet, 1, 200)) << "a row came out before its line had ended";
  // The rest of that line and 2000 more rows.
  const size_t part2 = lineStart(prices, 2041);
  ASSERT_TRUE(step(part1, part2, lineStart(batch.out, 2041))) << "got " << got.size() << " bytes";
  EXPECT_EQ(batch.out.substr(0, lineStart(batch.out, 2041)), got);
  // The rest, then the end of the input.
  ASSERT_TRUE(step(part2, prices.size(), batch.out.size())) << "got " << got.size() << " bytes";
  close(input[1]);
  input[1] = -1;
  char extra[64];
  EXPECT_EQ(0, read(output[0], extra, sizeof extra));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  cleanup.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(batch.out, got);
}

TEST(FollowCommand, RefusesWhatAFollowedRunCannotDo) {
  const std::string output = NewScratchPath("quorvane-follow-output");
  unlink(output.c_str());
  struct Case {
    std::vector<std::string> arguments;
    const char *message;
  };
  const Case cases[] = {
      {{"--follow", "--newest-first"},
       "--follow reads rows as they arrive, oldest first: it cannot take --newest-first"},
      {{"--follow", "--output", output},
       "an --output file appears only whole, at the end: redirect standard output instead (> FILE, or | tee FILE)"},
      {{"--follow", "--period", "1000001"}, "--period 1000001 is too long for --follow: its longest window is 1000000"},
      {{"--follow", "--period", "1"}, "--period 1 is too short"},
      {{"--max-series", "5"}, "--max-series limits the series of a followed run: it takes --follow"},
      {{"--follow", "--max-series", "0"}, "--max-series: \"0\" is not a whole number of series, 1 or more"},
      {{"--follow", "--max-series", "-3"}, "--max-series: \"-3\" is not a whole number of series, 1 or more"},
      {{"--follow", "--max-series", "1e3"}, "--max-series: \"1e3\" is not a whole number of series, 1 or more"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const Result result = RunTool(c.arguments, "date,close\n2024-01-01,1\n");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
  }
  EXPECT_NE(0, access(output.c_str(), F_OK)) << "--output made a file";
  // The longest period a stream takes is a period --follow takes.
  const Result longest = RunTool({"--follow", "--period", "1000000"}, "date,close\n2024-01-01,1\n");
  EXPECT_EQ(0, longest.status) << longest.err;
  EXPECT_EQ("date,close,phasor,cycle_period,trend_state\n2024-01-01,1,,,\n", longest.out);
}

// A followed run (`followed`) of `input` either succeeds (badLine 0) or
// stops at line badLine with `message`; either way it writes what a
// whole-file run (`whole`) writes for the lines before the bad one.
void ExpectFollowedRunStopsAt(const std::vector<std::string> &followed, const std::vector<std::string> &whole,
                              const std::string &input, int badLine, const std::string &message) {
  size_t before = 0;
  for (int i = 1; badLine != 0 && i < badLine; ++i) before = input.find('\n', before) + 1;
  const Result run = RunTool(followed, input);
  const Result batch = RunTool(whole, badLine == 0 ? input : input.substr(0, before));
  ASSERT_EQ(0, batch.status) << batch.err;
  EXPECT_EQ(batch.out, run.out);
  if (badLine == 0) {
    EXPECT_EQ(0, run.status) << run.err;
  } else {
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find(message)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("<stdin>:" + std::to_string(badLine) + ": ")) << run.err;
  }
}

// A followed run holds a stream for each series it has seen, for as long as
// it runs: a row that would start one more than --max-series allows stops
// the run there, after the rows before it. Without the flag the limit is what
// fits in the default memory at the period.
TEST(FollowCommand, HoldsNoMoreSeriesThanMaxSeriesAllows) {
  // Symbols S1, S2, ... in turn, two rows each.
  auto symbols = [](int count) {
    std::string text = "Symbol,Date,Close\n";
    for (int s = 0; s < count; ++s) {
      for (int row = 0; row < 2; ++row) {
        text += "S" + std::to_string(s + 1) + "," + Date(row) + "," + std::to_string(100 + s % 50 + row) + "\n";
      }
    }
    return text;
  };
  struct Case {
    const char *name;
    std::vector<std::string> arguments;
    int symbols;
    int badLine;  // 0: the run succeeds
    std::string message;
  };
  const std::string million = "1000000";
  const int fitting = static_cast<int>(DefaultMaxSeries(1000000));
  ASSERT_LT(fitting, 20) << "the default case below needs more symbols";
  const Case cases[] = {
      {"as many as allowed", {"--max-series", "3"}, 3, 0, ""},
      {"one more",
       {"--max-series", "3"},
       4,
       8,
       "<stdin>:8: \"S4\" would be series 4, but --max-series allows 3 (at --period 20 a series holds "},
      {"only one", {"--max-series", "1"}, 2, 4, "\"S2\" would be series 2, but --max-series allows 1 "},
      {"thousands",
       {"--max-series", "1000"},
       1001,
       2002,
       "\"S1001\" would be series 1,001, but --max-series allows 1,000 "},
      {"the default at the longest period",
       {"--period", million},
       fitting + 1,
       2 * fitting + 2,
       "\" would be series " + std::to_string(fitting + 1) + ", but --max-series allows " + std::to_string(fitting) +
           " (at --period 1000000 a series holds 24,"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = symbols(c.symbols);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--follow", "--by", "Symbol"});
    std::vector<std::string> whole = {"--by", "Symbol"};
    if (c.arguments[0] == "--period") whole.insert(whole.end(), {"--period", million});
    ExpectFollowedRunStopsAt(arguments, whole, input, c.badLine, c.message);
  }
}

// The memory --max-series allows counts the bytes of the series' symbols
// and labels: long symbols take the room of several short ones, and stop the
// run sooner; a --by symbol longer than a followed run takes is refused at
// its row. Each stops the run after the rows before it, whose output is a
// whole-file run's.
TEST(FollowCommand, CountsTheBytesOfSymbolsAgainstTheLimit) {
  // Symbols of `length` bytes, each of its own letter, two rows each.
  auto symbols = [](int count, size_t length) {
    std::string text = "Symbol,Date,Close\n";
    for (int s = 0; s < count; ++s) {
      const std::string symbol = std::string(length - 3, static_cast<char>('A' + s % 26)) + std::to_string(100 + s);
      for (int row = 0; row < 2; ++row) {
        text += symbol + "," + Date(row) + "," + std::to_string(100 + s % 50 + row) + "\n";
      }
    }
    return text;
  };
  auto thousands = [](int64_t value) {
    const std::string digits = std::to_string(value);
    return digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
  };
  const int64_t series = SeriesBytes(20);
  struct Case {
    const char *name;
    std::string input;
    int badLine;  // 0: the run succeeds
    std::string message;
  };
  // --max-series 10 at period 20 allows 10 series of short symbols. A symbol
  // of 1,000 bytes takes 1,001 more: six such series fit, the seventh does not.
  const Case cases[] = {
      {"ten short symbols", symbols(10, 15), 0, ""},
      {"six long ones", symbols(6, 1000), 0, ""},
      {"a seventh long one", symbols(7, 1000), 14,
       std::string(40, 'G') +
           "...\" would be series 7, whose symbol and labels take 1,001 bytes: the series would "
           "hold " +
           thousands(7 * (series + 1001)) + " bytes, but --max-series 10 allows " + thousands(10 * series) +
           " (10 series of " + thousands(series) + " bytes at --period 20): raise --max-series to follow more"},
      {"the longest symbol", symbols(1, 1024), 0, ""},
      {"one byte longer", symbols(1, 15) + symbols(2, 1025).substr(18), 4,
       "the --by symbol \"" + std::string(40, 'A') +
           "...\" is 1,025 bytes long, but --follow takes --by symbols of "
           "up to 1,024 bytes (a run without --follow takes any)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFollowedRunStopsAt({"--max-series", "10", "--follow", "--by", "Symbol"}, {"--by", "Symbol"}, c.input,
                             c.badLine, c.message);
  }
}

// A bad row stops the run with its line named, after the rows before it:
// they are what a whole-file run writes for the input that ends before it.
TEST(FollowCommand, ABadRowStopsTheRunAfterTheRowsBeforeIt) {
  std::string dated = "Date,Close\n", symbols = "Symbol,Date,Close\n", commas = "Datum;Schluss\n";
  const std::vector<std::string> prices = Prices(30, 11);
  for (int32_t i = 0; i < 30; ++i) {
    dated += Date(i) + "," + prices[static_cast<size_t>(i)] + "\n";
    symbols += std::string(i % 2 ? "BBB," : "AAA,") + Date(i / 2) + "," + prices[static_cast<size_t>(i)] + "\n";
    commas += Date(i) + ";" + prices[static_cast<size_t>(i)] + "\n";
  }
  auto replaceLine = [](const std::string &text, int line, const std::string &with) {
    size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at) + with + text.substr(text.find('\n', at));
  };
  struct Case {
    const char *name;
    std::string input;
    std::vector<std::string> arguments;
    int badLine;
    std::string message;
  };
  const Case cases[] = {
      {"not a number",
       replaceLine(dated, 25, "2024-01-25,abc"),
       {},
       25,
       "<stdin>:25: column 2 (\"Close\"): \"abc\" is not a number"},
      {"too few fields",
       replaceLine(dated, 12, "2024-01-12"),
       {},
       12,
       "<stdin>:12: has 1 field, but the price is column 2 (\"Close\")"},
      {"dates backwards",
       replaceLine(dated, 27, "2024-01-03,101"),
       {},
       27,
       "<stdin>:27: column 1 (\"Date\"): the dates run backwards (\"2024-01-03\" after \"2024-01-25\"): --follow "
       "takes each series oldest first"},
      {"dates backwards in a symbol's rows",
       replaceLine(symbols, 20, "AAA,2024-01-02,101"),
       {"--by", "symbol"},
       20,
       "<stdin>:20: column 2 (\"Date\"): the dates run backwards (\"2024-01-02\" after \"2024-01-09\") in the rows of "
       "\"AAA\": --follow takes each series oldest first"},
      {"a second symbol without --by",
       symbols,
       {},
       3,
       "<stdin>:3: column 1 (\"Symbol\") holds more than one symbol (\"AAA\", then \"BBB\"): compute each symbol's "
       "series on its own with --by Symbol"},
      {"a decimal comma after points",
       replaceLine(commas, 28, "2024-01-27;101,5"),
       {"-p", "3"},
       28,
       "<stdin>:28: column 2 (\"Schluss\"): \"101,5\" has a decimal comma, but the rows before it were written "
       "with decimal points: --follow takes the decimal mark from the first row that needs one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    const std::string before = c.input.substr(0, [&] {
      size_t at = 0;
      for (int i = 1; i < c.badLine; ++i) at = c.input.find('\n', at) + 1;
      return at;
    }());
    const Result batch = RunTool(arguments, before);
    ASSERT_EQ(0, batch.status) << batch.err;
    arguments.push_back("--follow");
    const Result followed = RunTool(arguments, c.input);
    EXPECT_EQ(1, followed.status);
    EXPECT_EQ(batch.out, followed.out);
    EXPECT_EQ("quorvane: " + c.message + "\n", followed.err);
  }
}

}  // namespace
