#include "prices/LabelStore.h"

#include <algorithm>
#include <string>

namespace quorvane::tool {

void LabelStore::Put(const char *data, size_t size) {
  while (size > 0) {
    if (used_ == kBlock) {
      blocks_.emplace_back(new char[kBlock]);
      used_ = 0;
    }
    const size_t part = std::min(size, kBlock - used_);
    std::memcpy(blocks_.back().get() + used_, data, part);
    used_ += part;
    data += part;
    size -= part;
  }
}

void LabelStore::AppendAnyField(std::string_view field) {
  // The length in 7-bit groups, low first: one byte for a field below 128.
  char length[10];
  size_t count = 0;
  size_t rest = field.size();
  do {
    length[count++] = static_cast<char>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
    rest >>= 7;
  } while (rest != 0);
  Put(length, count);
  Put(field.data(), field.size());
}

std::string_view LabelStore::Reader::NextOfAnyField() {
  auto byte = [&]() {
    if (offset_ == kBlock) {
      ++block_;
      offset_ = 0;
    }
    return store_.blocks_[block_][offset_++];
  };
  size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(byte());
    length |= static_cast<size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  if (offset_ == kBlock && length > 0) {
    ++block_;
    offset_ = 0;
  }
  if (offset_ + length <= kBlock) {  // within one block: no copy
    const std::string_view field(store_.blocks_[block_].get() + offset_, length);
    offset_ += length;
    return field;
  }
  // Split across blocks: gathered into a buffer of this thread's, which
  // holds it until the next such field.
  thread_local std::string joined;
  joined.clear();
  while (joined.size() < length) {
    if (offset_ == kBlock) {
      ++block_;
      offset_ = 0;
    }
    const size_t part = std::min(length - joined.size(), kBlock - offset_);
    joined.append(store_.blocks_[block_].get() + offset_, part);
    offset_ += part;
  }
  return joined;
}

}  // namespace quorvane::tool
