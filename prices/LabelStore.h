// The label fields of a price table's rows (the date, the symbol), which the
// output writes back beside each row's values.
#ifndef QUORVANE_TOOLS_LABEL_STORE_H
#define QUORVANE_TOOLS_LABEL_STORE_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvane::tool {

// Every row's label fields, one after another, each behind its length, in
// blocks of 1 MiB that are never moved or copied as the store grows.
class LabelStore {
 public:
  void Append(std::string_view field) {
    if (field.size() < 0x80 && used_ + 1 + field.size() <= kBlock) {  // most fields: one byte of length
      char *at = blocks_.back().get() + used_;
      *at = static_cast<char>(field.size());
      std::memcpy(at + 1, field.data(), field.size());
      used_ += 1 + field.size();
      return;
    }
    AppendAnyField(field);
  }
  size_t bytes() const { return blocks_.size() * kBlock; }

  // Reads the fields back in the order they were appended.
  class Reader {
   public:
    explicit Reader(const LabelStore &store) : store_(store) {}
    std::string_view Next() {
      if (offset_ < kBlock) {
        const char *at = store_.blocks_[block_].get() + offset_;
        const auto length = static_cast<unsigned char>(*at);
        if (length < 0x80 && offset_ + 1 + length <= kBlock) {
          offset_ += 1 + size_t{length};
          return std::string_view(at + 1, length);
        }
      }
      return NextOfAnyField();
    }

   private:
    std::string_view NextOfAnyField();
    const LabelStore &store_;
    size_t block_ = 0, offset_ = 0;
  };

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  void AppendAnyField(std::string_view field);
  void Put(const char *data, size_t size);
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;  // in the last block
};

}  // namespace quorvane::tool

#endif
