#include "stream/Crc32c.h"

#include <array>

namespace quorvane {

namespace {

constexpr uint32_t kReflectedPolynomial = 0x82F63B78u;

// The remainder of each byte value, shifted through eight steps.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t value = 0; value < 256; ++value) {
    uint32_t remainder = value;
    for (int bit = 0; bit < 8; ++bit) remainder = (remainder >> 1) ^ ((remainder & 1u) ? kReflectedPolynomial : 0u);
    table[value] = remainder;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32c(const void *bytes, size_t length, uint32_t crc) {
  const unsigned char *next = static_cast<const unsigned char *>(bytes);
  uint32_t remainder = ~crc;
  for (size_t i = 0; i < length; ++i) remainder = (remainder >> 8) ^ kTable[(remainder ^ next[i]) & 0xFFu];
  return ~remainder;
}

}  // namespace quorvane
