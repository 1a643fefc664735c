// Conversions between code page 936 and Unicode. Bytes that do not convert
// are replaced (U+FFFD one way, '?' the other), never dropped silently.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qn {

// UTF-16 units in a buffer of their own. A decoded page is written into
// room sized by an upper bound (one unit per byte) and never zero-filled
// first, so each unit is written once and the untouched tail costs no
// memory on a platform that commits pages as they are written.
class WideText {
public:
    WideText() = default;
    // Takes `units`, of which the first `size` are written.
    WideText(std::unique_ptr<char16_t[]> units, size_t size) noexcept
        : units_(std::move(units)), size_(units_ ? size : 0) {}

    std::u16string_view view() const noexcept { return {units_.get(), size_}; }
    size_t size() const noexcept { return size_; }

private:
    std::unique_ptr<char16_t[]> units_;
    size_t size_ = 0;
};

std::u16string cp936_to_utf16(std::string_view cp936);
// The same units as cp936_to_utf16, in a WideText.
WideText cp936_to_wide(std::string_view cp936);
// Sized exactly, without zero-filling.
std::string utf16_to_cp936(std::u16string_view wide);
std::string cp936_to_utf8(std::string_view cp936);
std::string utf8_to_cp936(std::string_view utf8);

}  // namespace qn
