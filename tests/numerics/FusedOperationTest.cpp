// Compiled with the library's own floating-point flags: fails if the compiler
// fuses a multiply and an add, or keeps a product in extended precision.
#include <gtest/gtest.h>

#include "tests/support/ExactCompare.h"

namespace {

// Kept out of line and fed through volatile, so the compiler cannot fold it.
[[gnu::noinline]] double MultiplyAdd(double a, double b, double c) { return a * b + c; }

TEST(FusedOperation, AProductIsRoundedToDoubleBeforeTheSum) {
  // (1 + 2^-27)(1 - 2^-27) = 1 - 2^-54 exactly, which rounds to 1.0 as a
  // double. A fused multiply-add or an x87 extended product keeps the 2^-54.
  volatile double a = 1.0 + 0x1p-27, b = 1.0 - 0x1p-27, c = -1.0;
  EXPECT_TRUE(exact::SameBits(0.0, MultiplyAdd(a, b, c)));

  // The same as a sum of products, as the correlation sums are formed.
  volatile double x = 1.0 + 0x1p-30, y = 1.0 - 0x1p-30;
  const double sum = x * y - 1.0;  // 1 - 2^-60 rounds to 1.0
  EXPECT_TRUE(exact::SameBits(0.0, sum));
}

}  // namespace
