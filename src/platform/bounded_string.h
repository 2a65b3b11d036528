// Fixed-capacity byte strings of code page 437 characters: assigning or appending past the
// capacity keeps the first characters, as every string of the program does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mottario {

template <std::size_t Capacity>
class BoundedString {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr BoundedString() = default;
  constexpr BoundedString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design

  constexpr void Assign(std::string_view text) {
    size_ = std::min(text.size(), Capacity);
    std::copy_n(text.data(), size_, chars_.data());
  }
  constexpr BoundedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  template <std::size_t Other>
  constexpr BoundedString& operator=(const BoundedString<Other>& other) {
    Assign(other.View());
    return *this;
  }

  // Appends what fits; returns false when something was dropped.
  constexpr bool Append(std::string_view text) {
    const std::size_t room = Capacity - size_;
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, chars_.data() + size_);
    size_ += n;
    return n == text.size();
  }
  constexpr bool Append(char c) { return Append(std::string_view(&c, 1)); }
  constexpr bool PushByte(std::uint8_t b) { return Append(static_cast<char>(b)); }

  constexpr void Clear() { size_ = 0; }
  constexpr void Truncate(std::size_t n) { size_ = std::min(size_, n); }

  constexpr std::size_t Size() const { return size_; }
  constexpr bool Empty() const { return size_ == 0; }
  constexpr bool Full() const { return size_ == Capacity; }
  constexpr std::string_view View() const { return {chars_.data(), size_}; }
  constexpr operator std::string_view() const { return View(); }  // NOLINT: implicit by design
  std::string Str() const { return std::string(View()); }
  // Byte at a 0-based index; the caller keeps the index below Size().
  constexpr std::uint8_t operator[](std::size_t i) const {
    return static_cast<std::uint8_t>(chars_[i]);
  }
  constexpr std::uint8_t Front() const { return (*this)[0]; }
  constexpr std::uint8_t Back() const { return (*this)[size_ - 1]; }

  friend constexpr bool operator==(const BoundedString& a, const BoundedString& b) {
    return a.View() == b.View();
  }
  friend constexpr bool operator==(const BoundedString& a, std::string_view b) {
    return a.View() == b;
  }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t size_ = 0;
};

using Line80 = BoundedString<80>;
using String255 = BoundedString<255>;

}  // namespace mottario
