// CRC-32C (Castagnoli: the reflected polynomial 0x82F63B78, the initial value
// and the final XOR all ones), the checksum of iSCSI, ext4 and Btrfs. It is
// worked out from tables, eight bytes a step, reading a byte at a time, so
// that every target gives the same value for the same bytes.
#ifndef QUORVANE_STREAM_CRC32C_H
#define QUORVANE_STREAM_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace quorvane {

// The CRC-32C of `length` bytes at `bytes`, carried on from `crc`, the value
// of the bytes before them (0 for none): Crc32c(b, Crc32c(a)) is the value of
// a followed by b.
uint32_t Crc32c(const void *bytes, size_t length, uint32_t crc = 0);

}  // namespace quorvane

#endif
