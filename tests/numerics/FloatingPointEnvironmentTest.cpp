// The host's floating-point environment changes neither the results nor
// survives changed: the exports compute under their own and restore the host's.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <vector>

#include "tests/support/ExactCompare.h"
#include "tests/support/ExportTable.h"
#include "tests/support/HostEnvironment.h"
#include "tests/support/TestSeries.h"

namespace {

using namespace hostenvironment;

// A random walk with a stretch of subnormal floats: flush-to-zero or
// denormals-are-zero would turn that stretch into zeros.
std::vector<float> Series() {
  std::vector<float> series = testseries::RandomWalk(400, 21, 100.0, 1.0);
  for (size_t i = 0; i < 80; ++i) series[200 + i] = static_cast<float>(i + 1) * 1e-43f;
  return series;
}

TEST(FloatingPointEnvironment, TheHostsEnvironmentChangesNoResultAndIsRestored) {
  const std::vector<float> input = Series();
  for (const ExportUnderTest &e : kExports) {
    std::vector<float> expected(input.size());
    e.library(input.data(), 20, 400, expected.data());
    for (const HostEnvironment &host : kHosts) {
      SCOPED_TRACE(testing::Message() << e.name << " under " << host.name);
      std::vector<float> actual(input.size());
      EnvironmentSnapshot before, after;
      {
        HostEnvironmentScope scope(host);
        before = EnvironmentSnapshot();
        e.library(input.data(), 20, 400, actual.data());
        after = EnvironmentSnapshot();
      }
      EXPECT_TRUE(exact::SameBits(expected, actual));
      EXPECT_TRUE(before == after) << "the host's environment was not restored";
    }
  }
}

// Shows that the test above has teeth: the same arithmetic run directly under
// each host's SSE or FPCR rounding and flushing (here the reference's, which
// sets none of its own) gives other angles.
TEST(FloatingPointEnvironment, EachHostEnvironmentWouldChangeTheAngles) {
  const std::vector<float> input = Series();
  auto angles = [&input] {
    std::vector<double> chain;
    double previous = 0.0;
    for (int32_t i = 21; i < 400; ++i) {
      previous = reference::PhasorAngle(input.data(), 20, previous, i);
      chain.push_back(previous);
    }
    return chain;
  };
  const std::vector<double> expected = angles();
  for (const HostEnvironment &host : kHosts) {
    SCOPED_TRACE(host.name);
    std::vector<double> changed;
    {
      HostEnvironmentScope scope(host);
      changed = angles();
    }
    if (host.x87PrecisionBits != 0) {
      // No arithmetic runs on the x87 unit, cos, sin and atan included: its
      // precision changes no angle, even unguarded.
      EXPECT_TRUE(exact::SameBits(expected, changed));
    } else {
      EXPECT_FALSE(exact::SameBits(expected, changed));
    }
  }
}

}  // namespace
