// Writes the fuzzers' first inputs, made from the test suite's cases:
//
//   quorvane_fuzz_seeds exports DIR              series and arguments for ExportsFuzzer
//   quorvane_fuzz_seeds csv SAMPLE.csv [PRICE_FILE...] DIR   CSV files, good and bad, for CsvReaderFuzzer
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSeries.h"

namespace {

void WriteFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ExportSeed(uint8_t flags, int16_t period, uint16_t shortfall, const std::vector<float> &series) {
  std::string bytes(5 + series.size() * sizeof(float), '\0');
  bytes[0] = static_cast<char>(flags);
  std::memcpy(&bytes[1], &period, sizeof period);
  std::memcpy(&bytes[3], &shortfall, sizeof shortfall);
  std::memcpy(&bytes[5], series.data(), series.size() * sizeof(float));
  return bytes;
}

void ExportSeeds(const std::string &dir) {
  std::vector<float> gaps = testseries::Sine(80, 20.0);
  gaps[25] = std::numeric_limits<float>::quiet_NaN();
  gaps[50] = std::numeric_limits<float>::infinity();
  std::vector<float> tiny = testseries::RandomWalk(80, 4, 1e-40, 1e-41);
  const std::vector<std::vector<float>> series = {
      testseries::Sine(120, 20.0),
      testseries::Line(60, 100.0, 1.0),
      testseries::Line(60, 100.0, -1.0),
      testseries::Constant(60, 1.0f),
      testseries::RandomWalk(200, 1, 100.0, 1.0),
      gaps,
      tiny,
  };
  int n = 0;
  for (const std::vector<float> &s : series) {
    for (int16_t period : std::initializer_list<int16_t>{0, 1, 2, 3, 20, -1}) {
      for (uint8_t flags : std::initializer_list<uint8_t>{0, 4, 8}) {
        WriteFile(dir + "/seed-" + std::to_string(n++), ExportSeed(flags, period, 0, s));
      }
    }
    WriteFile(dir + "/seed-" + std::to_string(n++), ExportSeed(1, 0, 0, s));  // period near INT32_MAX
    WriteFile(dir + "/seed-" + std::to_string(n++), ExportSeed(2, 0, 0, s));  // near INT32_MIN
    WriteFile(dir + "/seed-" + std::to_string(n++), ExportSeed(3, 0, 0, s));  // count - 1
    WriteFile(dir + "/seed-" + std::to_string(n++), ExportSeed(0, 20, 30, s));
  }
}

void CsvSeeds(const std::string &dir, const std::string &sample) {
  std::ifstream in(sample);
  std::string head, line;
  for (int i = 0; i < 80 && std::getline(in, line); ++i) head += line + "\n";
  const std::vector<std::string> files = {
      head,
      "\xEF\xBB\xBF\"Date\",\"Open\",\"Close\"\r\n\"2020-01-01\",\" 1.5 \",+2e0\r\n\"2020-01-02\",1,nan\r\n",
      "1\n2\n3\n-inf\n1e-50\n",
      "date,close\n2020-01-01,1\n2020-01-02,abc\n",
      "date,open,close\n1,2,3\n4\n",
      "date,close\n\"2020\"x,5\n",
      "date,close\n\"2020,5\n",
      "a,\"b\"\"c\",d\nx,1,y\n",
      "close\n1e39\n",
  };
  for (size_t i = 0; i < files.size(); ++i) {
    for (char flags : {'\0', '\1', '\2'})
      WriteFile(dir + "/seed-" + std::to_string(i) + "-" + std::to_string(flags), flags + files[i]);
  }
}

// The price files of the corpus (compressed, UTF-16, grouped numbers, every
// date form), each under a few choices of options.
void PriceFileSeeds(const std::string &dir, const std::vector<std::string> &paths) {
  size_t n = 0;
  for (const std::string &path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char flags : {'\0', '\x02', '\x20', '\x40', '\x80', '\xc1'}) {
      WriteFile(dir + "/price-file-" + std::to_string(n) + "-" + std::to_string(static_cast<unsigned char>(flags)),
                flags + bytes);
    }
    ++n;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "exports") {
    ExportSeeds(argv[2]);
    return 0;
  }
  if (argc >= 4 && std::string(argv[1]) == "csv") {
    // The directory comes last, as run_fuzzer.sh appends it.
    const std::string dir = argv[argc - 1];
    CsvSeeds(dir, argv[2]);
    PriceFileSeeds(dir, std::vector<std::string>(argv + 3, argv + argc - 1));
    return 0;
  }
  std::fprintf(stderr, "usage: %s exports DIR | csv SAMPLE.csv [PRICE_FILE...] DIR\n", argv[0]);
  return 2;
}
