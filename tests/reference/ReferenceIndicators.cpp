#include "tests/reference/ReferenceIndicators.h"

#include <cmath>
#include <limits>

#include "math/FloatingPointEnvironment.h"
#include "tests/reference/ReferenceMath.h"

namespace reference {

double PhasorAngle(const float *input, int32_t period, double previousAngle, int32_t newest) {
  const double N = period;
  double coefficient[2];
  for (int pass = 0; pass < 2; ++pass) {
    double Sx = 0.0, Sy = 0.0, Sxx = 0.0, Syy = 0.0, Sxy = 0.0;
    for (int32_t k = 1; k <= period; ++k) {
      const double X = static_cast<double>(input[newest - (k - 1)]);
      const double theta = (static_cast<double>(k - 1) * 6.283185307) / N;
      const double Y = pass == 0 ? Cos(theta) : -Sin(theta);
      Sx = Sx + X;
      Sy = Sy + Y;
      Sxx = Sxx + X * X;
      Sxy = Sxy + X * Y;
      Syy = Syy + Y * Y;
    }
    const double VarX = N * Sxx - Sx * Sx;
    const double VarY = N * Syy - Sy * Sy;
    if (VarX > 0 && VarY > 0) {
      coefficient[pass] = (N * Sxy - Sx * Sy) / std::sqrt(VarY * VarX);
    } else {
      coefficient[pass] = 0.0;
    }
  }
  const double real = coefficient[0];
  const double imag = coefficient[1];

  double A = 0.0;
  if (real != 0.0) {
    A = 90.0 - Atan(imag / real) / 0.017453292519444445;
    if (real < 0.0) A = A - 180.0;
  }
  const double P = previousAngle;
  if ((A - P) > (std::fabs(P) - std::fabs(A - 360.0)) && A > 90.0 && P < -90.0) A = A - 360.0;
  if (P > A && ((A > -135.0 && P < 135.0) || (A < -90.0 && P < -90.0))) return P;
  return A;
}

namespace {

// The loop every export runs: indices up to `period` skipped, then each
// window's angle, chained, and the export's own step writing output[i].
template <typename OwnStep>
void SampleLoop(const float *input, int32_t period, int32_t count, OwnStep ownStep) {
  const quorvane::ScopedFloatingPointEnvironment environment;
  double previousAngle = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    if (i <= period) continue;
    const double angle = PhasorAngle(input, period, previousAngle, i);
    ownStep(i, angle, previousAngle);
    previousAngle = angle;
  }
}

}  // namespace

std::vector<double> AngleSeries(const float *input, int32_t period, int32_t count) {
  std::vector<double> angles(count > 0 ? static_cast<size_t>(count) : 0, std::numeric_limits<double>::quiet_NaN());
  SampleLoop(input, period, count, [&](int32_t i, double angle, double) { angles[static_cast<size_t>(i)] = angle; });
  return angles;
}

void PhasorIndicator(const float *input, int32_t period, int32_t count, float *output) {
  SampleLoop(input, period, count, [&](int32_t i, double angle, double) { output[i] = static_cast<float>(angle); });
}

int32_t CyclePeriods(const float *input, int32_t period, int32_t count, float *output) {
  double previousStep = 0.0;
  int32_t cyclePeriod = 0;
  SampleLoop(input, period, count, [&](int32_t i, double angle, double previousAngle) {
    double step = angle - previousAngle;
    if (step <= 0.0) step = previousStep;
    if (step != 0.0) {
      const double quotient = 360.0 / step;
      cyclePeriod = quotient > 60.0 ? 60 : static_cast<int32_t>(quotient);
    }
    output[i] = static_cast<float>(cyclePeriod);
    previousStep = step;
  });
  return count;
}

void TrendState(const float *input, int32_t period, int32_t count, float *output) {
  SampleLoop(input, period, count, [&](int32_t i, double angle, double previousAngle) {
    const double step = angle - previousAngle;
    float state;
    if (step > 6.0) {
      state = 0.0f;
    } else if (angle >= 90.0 || angle <= -90.0) {
      state = 1.0f;
    } else {
      state = -1.0f;
    }
    output[i] = state;
  });
}

}  // namespace reference
