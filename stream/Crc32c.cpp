#include "stream/Crc32c.h"

#include <array>

namespace quorvane {

namespace {

constexpr uint32_t kReflectedPolynomial = 0x82F63B78u;

// kTables[0][b] is the remainder of the byte value b shifted through eight
// steps; kTables[k][b] that of b followed by k zero bytes, so that eight
// bytes are taken in one step of eight lookups (slicing by eight), with the
// same value as eight steps of one byte.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables tables{};
  for (uint32_t value = 0; value < 256; ++value) {
    uint32_t remainder = value;
    for (int bit = 0; bit < 8; ++bit) remainder = (remainder >> 1) ^ ((remainder & 1u) ? kReflectedPolynomial : 0u);
    tables[0][value] = remainder;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (uint32_t value = 0; value < 256; ++value) {
      const uint32_t previous = tables[k - 1][value];
      tables[k][value] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint32_t Crc32c(const void *bytes, size_t length, uint32_t crc) {
  const unsigned char *next = static_cast<const unsigned char *>(bytes);
  uint32_t remainder = ~crc;
  // Eight bytes a step, read a byte at a time: the same value on targets of
  // either byte order and for any alignment.
  for (; length >= 8; length -= 8, next += 8) {
    const uint32_t low =
        remainder ^ (uint32_t{next[0]} | uint32_t{next[1]} << 8 | uint32_t{next[2]} << 16 | uint32_t{next[3]} << 24);
    remainder = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^ kTables[5][(low >> 16) & 0xFFu] ^
                kTables[4][low >> 24] ^ kTables[3][next[4]] ^ kTables[2][next[5]] ^ kTables[1][next[6]] ^
                kTables[0][next[7]];
  }
  for (; length > 0; --length, ++next) remainder = (remainder >> 8) ^ kTables[0][(remainder ^ *next) & 0xFFu];
  return ~remainder;
}

}  // namespace quorvane
