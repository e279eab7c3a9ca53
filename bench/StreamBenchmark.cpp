// Times a new price through a stream against what a host does without one:
// calling the three exports on the whole history to learn the new values.
// Both run in the same program; the table at the end gives how many times
// less a push costs. Also times a peek at a price not taken against the push
// of it, the check of a loaded state against setting one up anew, and a
// stream catching up on the whole history in one batch.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/quorvane_stream_benchmark
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/CoreClock.h"
#include "bench/MedianReporter.h"
#include "math/FloatingPointEnvironment.h"
#include "phasor/PhasorEstimator.h"
#include "quorvane.h"
#include "quorvane_stream.h"
#include "stream/SingleWindow.h"
#include "stream/StreamLayout.h"
#include "tests/support/TestSeries.h"

namespace {

constexpr int32_t kHistory = 10000;
// New prices that the push benchmark cycles through after the history.
constexpr int32_t kNewPrices = 1 << 16;
const int32_t kPeriods[] = {20, 200};
// The window of a push alone, at more periods: where one path overtakes the other.
const int32_t kWindowPeriods[] = {10, 20, 35, 50, 100, 200};

std::vector<float> Prices() { return testseries::RandomWalk(kHistory + kNewPrices, 42, 100.0, 1.0); }

// Memory for a state, aligned for a double.
std::vector<double> StateMemory(int32_t period) {
  return std::vector<double>(static_cast<size_t>(QuorvaneStreamStateSize(period)) / sizeof(double));
}

int32_t StateBytes(const std::vector<double> &memory) { return static_cast<int32_t>(memory.size() * sizeof(double)); }

// A state of `period` that has taken the history's prices, as every benchmark
// of a stream in use starts from.
std::vector<double> StateAfterHistory(benchmark::State &state, int32_t period, const std::vector<float> &prices) {
  std::vector<double> memory = StateMemory(period);
  if (QuorvaneStreamInit(memory.data(), StateBytes(memory), period) != 1) state.SkipWithError("Init failed");
  QuorvaneStreamPushMany(memory.data(), prices.data(), kHistory, nullptr, nullptr, nullptr);
  return memory;
}

std::string Name(const char *what, int32_t period) {
  return std::string(what) + "/history:" + std::to_string(kHistory) + "/period:" + std::to_string(period);
}

// One new price into a stream that has taken the history: a push, or a peek
// (the state stays as it is, so every peek is at the same place, with other
// prices).
template <auto TakePrice>
void NewPrice(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<double> memory = StateAfterHistory(state, period, prices);
  float values[3];
  size_t next = 0;
  for (auto _ : state) {
    TakePrice(memory.data(), prices[static_cast<size_t>(kHistory) + next], values);
    next = (next + 1) % kNewPrices;
    benchmark::DoNotOptimize(values);
    benchmark::ClobberMemory();
  }
}

// The full check of a state that has taken the history, as a host runs it on
// bytes it loaded, against setting up a new state.
void Check(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<double> memory = StateAfterHistory(state, period, prices);
  const int32_t size = StateBytes(memory);
  for (auto _ : state) {
    if (QuorvaneStreamCheck(memory.data(), size) != 1) state.SkipWithError("Check refused the state");
    benchmark::ClobberMemory();
  }
}

// A state saved with its seal, and loaded back: the seal's checksum and a
// copy for Save, the checksum, a copy and the full check for Load.
void Save(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<double> memory = StateAfterHistory(state, period, prices);
  const int32_t size = StateBytes(memory);
  std::vector<unsigned char> saved(static_cast<size_t>(size) + QUORVANE_STREAM_SEAL_BYTES);
  for (auto _ : state) {
    if (QuorvaneStreamSave(memory.data(), saved.data(), static_cast<int32_t>(saved.size())) == 0) {
      state.SkipWithError("Save refused the state");
    }
    benchmark::ClobberMemory();
  }
}

void Load(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<double> memory = StateAfterHistory(state, period, prices);
  const int32_t size = StateBytes(memory);
  std::vector<unsigned char> saved(static_cast<size_t>(size) + QUORVANE_STREAM_SEAL_BYTES);
  QuorvaneStreamSave(memory.data(), saved.data(), static_cast<int32_t>(saved.size()));
  for (auto _ : state) {
    if (QuorvaneStreamLoad(saved.data(), static_cast<int32_t>(saved.size()), memory.data(), size) != 1) {
      state.SkipWithError("Load refused the state");
    }
    benchmark::ClobberMemory();
  }
}

void Init(benchmark::State &state, int32_t period) {
  std::vector<double> memory = StateMemory(period);
  const int32_t size = StateBytes(memory);
  for (auto _ : state) {
    if (QuorvaneStreamInit(memory.data(), size, period) != 1) state.SkipWithError("Init failed");
    benchmark::ClobberMemory();
  }
}

// The raw angle of one window of a state's buffer, the part of a push that
// grows with the period, two ways in the same run: the kernel's block path
// given one window (what a push ran before), and the single-window path a
// push runs now. Both give the same bits (the stream tests check them
// against the exports).
struct WindowOfState {
  explicit WindowOfState(int32_t period) : memory(StateMemory(period)) {
    QuorvaneStreamInit(memory.data(), StateBytes(memory), period);
    const std::vector<float> prices = Prices();
    QuorvaneStreamPushMany(memory.data(), prices.data(), kHistory, nullptr, nullptr, nullptr);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(memory.data());
    std::memcpy(&header, bytes, sizeof header);
    cosine = reinterpret_cast<const double *>(bytes + quorvane::WavesOffset());
    negatedSine = cosine + period;
    buffer = reinterpret_cast<const float *>(bytes + quorvane::BufferOffset(period));
  }
  std::vector<double> memory;
  quorvane::StreamHeader header;
  const double *cosine;
  const double *negatedSine;
  const float *buffer;
};

void WindowByKernel(benchmark::State &state, int32_t period) {
  const WindowOfState window(period);
  const quorvane::PhasorKernel &kernel = quorvane::SelectPhasorKernel(quorvane::InstructionSet::Fastest, period);
  const quorvane::ScopedFloatingPointEnvironment environment;
  quorvane::PhasorBlock phasors;
  for (auto _ : state) {
    quorvane::EstimateWithWholeWaves(kernel, period, window.header.waveSums, window.cosine, window.negatedSine,
                                     window.buffer, window.header.held - 1, 1, phasors);
    benchmark::DoNotOptimize(phasors.rawAngle[0]);
    benchmark::ClobberMemory();
  }
}

void WindowAlone(benchmark::State &state, int32_t period) {
  const WindowOfState window(period);
  const quorvane::PhasorKernel &kernel = quorvane::SelectPhasorKernel(quorvane::InstructionSet::Fastest, period);
  const quorvane::ScopedFloatingPointEnvironment environment;
  const int32_t newest = window.header.held - 1;
  for (auto _ : state) {
    double angle = quorvane::SingleWindowRawAngle(kernel, period, window.header.waveSums, window.cosine,
                                                  window.negatedSine, window.buffer[newest], window.buffer + newest);
    benchmark::DoNotOptimize(angle);
    benchmark::ClobberMemory();
  }
}

// The same window from its prices widened to doubles beforehand, as a state
// that kept its window in doubles would hold it: what that would save a push.
void WindowFromDoubles(benchmark::State &state, int32_t period) {
  const WindowOfState window(period);
  const quorvane::PhasorKernel &kernel = quorvane::SelectPhasorKernel(quorvane::InstructionSet::Fastest, period);
  const quorvane::ScopedFloatingPointEnvironment environment;
  const int32_t newest = window.header.held - 1;
  const std::vector<double> widened(window.buffer, window.buffer + newest + 1);
  for (auto _ : state) {
    double angle =
        quorvane::SingleWindowRawAngleOf(kernel, period, window.header.waveSums, window.cosine, window.negatedSine,
                                         widened[static_cast<size_t>(newest)], widened.data() + newest);
    benchmark::DoNotOptimize(angle);
    benchmark::ClobberMemory();
  }
}

// What every call pays to compute in its own floating-point environment and
// hand the host's back.
void FloatingPointEnvironment(benchmark::State &state, int32_t) {
  for (auto _ : state) {
    const quorvane::ScopedFloatingPointEnvironment environment;
    benchmark::ClobberMemory();
  }
}

// The three exports on the whole history, the new price its last bar, for the
// new values.
void ThreeExports(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<float> phasor(kHistory), cyclePeriod(kHistory), trendState(kHistory);
  for (auto _ : state) {
    PhasorIndicator(prices.data(), period, kHistory, phasor.data());
    CyclePeriods(prices.data(), period, kHistory, cyclePeriod.data());
    TrendState(prices.data(), period, kHistory, trendState.data());
    benchmark::DoNotOptimize(phasor.data());
    benchmark::DoNotOptimize(cyclePeriod.data());
    benchmark::DoNotOptimize(trendState.data());
    benchmark::ClobberMemory();
  }
}

// A new stream catching up on the whole history in one batch; the state is
// set back by copying a new one over it, which costs far less than the batch.
void CatchUp(benchmark::State &state, int32_t period) {
  const std::vector<float> prices = Prices();
  std::vector<double> fresh = StateMemory(period);
  const int32_t size = StateBytes(fresh);
  if (QuorvaneStreamInit(fresh.data(), size, period) != 1) state.SkipWithError("Init failed");
  std::vector<double> memory = fresh;
  std::vector<float> phasor(kHistory), cyclePeriod(kHistory), trendState(kHistory);
  for (auto _ : state) {
    memory = fresh;
    QuorvaneStreamPushMany(memory.data(), prices.data(), kHistory, phasor.data(), cyclePeriod.data(),
                           trendState.data());
    benchmark::DoNotOptimize(phasor.data());
    benchmark::ClobberMemory();
  }
}

void Register(const char *what, void (*run)(benchmark::State &, int32_t), int32_t period) {
  benchmark::RegisterBenchmark(Name(what, period).c_str(),
                               [run, period](benchmark::State &state) { run(state, period); })
      ->Unit(benchmark::kNanosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char **argv) {
  for (int32_t period : kPeriods) {
    Register("Push", NewPrice<QuorvaneStreamPush>, period);
    Register("Peek", NewPrice<QuorvaneStreamPeek>, period);
    Register("Check", Check, period);
    Register("Init", Init, period);
    Register("Save", Save, period);
    Register("Load", Load, period);
    Register("ThreeExports", ThreeExports, period);
    Register("CatchUp", CatchUp, period);
  }
  for (int32_t period : kWindowPeriods) {
    Register("WindowByKernel", WindowByKernel, period);
    Register("WindowAlone", WindowAlone, period);
    Register("WindowFromDoubles", WindowFromDoubles, period);
  }
  Register("FloatingPointEnvironment", FloatingPointEnvironment, 0);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto median = [&](const char *what, int32_t period) {
    const auto found = reporter.medians.find(Name(what, period));
    return found == reporter.medians.end() ? -1.0 : found->second;  // -1: filtered out
  };
  std::printf("\nA new price: one push against the three exports on %d bars (median times):\n", kHistory);
  std::printf("%6s %10s %16s %10s %18s\n", "period", "push (ns)", "exports (us)", "ratio", "catch-up (us)");
  for (int32_t period : kPeriods) {
    const double push = median("Push", period), exports = median("ThreeExports", period);
    const double catchUp = median("CatchUp", period);
    if (push < 0 || exports < 0) continue;
    std::printf("%6d %10.1f %16.1f %9.0fx", period, push, exports / 1000.0, exports / push);
    if (catchUp >= 0) std::printf(" %18.1f", catchUp / 1000.0);
    std::printf("\n");
  }
  std::printf("\nA peek against the push of the same price, a loaded state's check against Init:\n");
  std::printf("%6s %10s %10s %12s %10s %10s %12s\n", "period", "peek (ns)", "push (ns)", "peek / push", "check (us)",
              "init (us)", "check / init");
  for (int32_t period : kPeriods) {
    const double peek = median("Peek", period), push = median("Push", period);
    const double check = median("Check", period), init = median("Init", period);
    if (peek < 0 || push < 0 || check < 0 || init < 0) continue;
    std::printf("%6d %10.1f %10.1f %11.2fx %10.2f %10.2f %11.2fx\n", period, peek, push, peek / push, check / 1000.0,
                init / 1000.0, check / init);
  }
  std::printf("\nA state saved with its seal and loaded back, against the check alone:\n");
  std::printf("%6s %10s %10s %10s %12s\n", "period", "save (us)", "load (us)", "check (us)", "load / check");
  for (int32_t period : kPeriods) {
    const double save = median("Save", period), load = median("Load", period), check = median("Check", period);
    if (save < 0 || load < 0 || check < 0) continue;
    std::printf("%6d %10.2f %10.2f %10.2f %11.2fx\n", period, save / 1000.0, load / 1000.0, check / 1000.0,
                load / check);
  }
  std::printf(
      "\nThe window of a push: the kernel's block path given one window, against the single-window\n"
      "path a push takes (same bits), and that path from prices held as doubles; and the\n"
      "floating-point environment every call sets and restores:\n");
  std::printf("%6s %14s %14s %8s %20s %8s\n", "period", "kernel (ns)", "alone (ns)", "ratio", "from doubles (ns)",
              "ratio");
  for (int32_t period : kWindowPeriods) {
    const double kernel = median("WindowByKernel", period), alone = median("WindowAlone", period);
    const double doubles = median("WindowFromDoubles", period);
    if (kernel < 0 || alone < 0) continue;
    std::printf("%6d %14.1f %14.1f %7.2fx", period, kernel, alone, kernel / alone);
    if (doubles >= 0) std::printf(" %20.1f %7.2fx", doubles, alone / doubles);
    std::printf("\n");
  }
  const double environment = median("FloatingPointEnvironment", 0);
  if (environment >= 0) std::printf("floating-point environment, set and restored: %.1f ns\n", environment);

  // Where a push's cycles go: the floating-point environment, the window
  // (its sums, phasor, arctangent and raw angle), and the rest (the state's
  // checks, the kernel's choice, the buffer, the rules and the three steps).
  const double gigahertz = MeasuredCoreClock();
  std::printf("\nA push in core cycles at %.2f GHz (measured): environment + window + the rest\n", gigahertz);
  std::printf("%6s %8s %12s %8s %8s\n", "period", "push", "environment", "window", "rest");
  for (int32_t period : kPeriods) {
    const double push = median("Push", period), window = median("WindowAlone", period);
    if (push < 0 || window < 0 || environment < 0) continue;
    std::printf("%6d %8.0f %12.0f %8.0f %8.0f\n", period, push * gigahertz, environment * gigahertz, window * gigahertz,
                (push - environment - window) * gigahertz);
  }
  benchmark::Shutdown();
  return 0;
}
