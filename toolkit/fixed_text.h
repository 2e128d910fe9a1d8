// A zero-terminated text field of a fixed-layout record, kept byte for byte.
//
// The record's bytes survive a read and a rewrite exactly, also the
// insignificant ones after the zero byte; set() writes a new text and clears
// the rest of the field.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "toolkit/text_values.h"

namespace toolkit {

template <size_t N>
struct FixedText {
  static_assert(N >= 1);
  std::array<char, N> bytes{};

  // The text up to the first zero byte (all N bytes when there is none).
  std::string str() const { return toolkit::fieldText(bytes.data(), N); }
  // The same text, without a copy (valid while the field is).
  std::string_view view() const {
    const void* end = std::memchr(bytes.data(), '\0', N);
    return {bytes.data(), end ? static_cast<size_t>(static_cast<const char*>(end) - bytes.data()) : N};
  }
  // At most N - 1 characters, then zero bytes.
  void set(std::string_view text) {
    bytes.fill('\0');
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), N - 1));
  }
  // The field's N bytes as a record stores them, and back.
  void copyTo(uint8_t* out) const { std::memcpy(out, bytes.data(), N); }
  void copyFrom(const uint8_t* in) { std::memcpy(bytes.data(), in, N); }
  bool operator==(const FixedText&) const = default;
};

}  // namespace toolkit
