// Code page 936 <-> UTF-16 through MultiByteToWideChar / WideCharToMultiByte.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "base/checked_alloc.h"
#include "base/fatal.h"
#include "text/codepage.h"

namespace qn {

namespace {

constexpr UINT CP_GBK = 936;

// Texts up to this many units are encoded on the stack.
constexpr size_t ENCODE_PIECE = 1024;

int checked_int(size_t n) {
    if (n > static_cast<size_t>(INT_MAX / 2)) {
        fatal_out_of_memory(static_cast<uint64_t>(n) * 2);
    }
    return static_cast<int>(n);
}

template <class S>
void resize_or_die(S& s, size_t n) {
    detail::allocating_or_die(static_cast<uint64_t>(n) * sizeof(typename S::value_type),
                              [&] { s.resize(n); });
}

// Converts strictly; false when the input holds a sequence that does not
// convert.
bool widen_strict(std::string_view in, std::u16string& out) {
    const int n = checked_int(in.size());
    const int k = ::MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, in.data(), n, nullptr, 0);
    if (k <= 0) {
        return false;
    }
    resize_or_die(out, static_cast<size_t>(k));
    return ::MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, in.data(), n,
                                 reinterpret_cast<wchar_t*>(out.data()), k) == k;
}

}  // namespace

std::u16string cp936_to_utf16(std::string_view cp936) {
    std::u16string out;
    if (cp936.empty() || widen_strict(cp936, out)) {
        return out;
    }
    // Character by character: a lead byte takes the next byte with it, and
    // whatever does not convert becomes U+FFFD.
    out.clear();
    std::u16string one;
    detail::allocating_or_die(static_cast<uint64_t>(cp936.size()) * 2, [&] {
        size_t i = 0;
        while (i < cp936.size()) {
            const unsigned char b = static_cast<unsigned char>(cp936[i]);
            const size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < cp936.size()) ? 2 : 1;
            if (widen_strict(cp936.substr(i, len), one)) {
                out += one;
            } else {
                out.push_back(u'\xFFFD');
            }
            i += len;
        }
    });
    return out;
}

WideText cp936_to_wide(std::string_view cp936) {
    if (cp936.empty()) {
        return {};
    }
    // No sequence gives more than one unit, so one unit a byte is room
    // enough, and one strict call fills it.
    const int n = checked_int(cp936.size());
    std::unique_ptr<char16_t[]> units = detail::allocating_or_die(
        static_cast<uint64_t>(n) * sizeof(char16_t),
        [&] { return std::unique_ptr<char16_t[]>(new char16_t[static_cast<size_t>(n)]); });
    const int k = ::MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, cp936.data(), n,
                                        reinterpret_cast<wchar_t*>(units.get()), n);
    if (k > 0) {
        return WideText(std::move(units), static_cast<size_t>(k));
    }
    // Bytes that do not convert: the character walk of cp936_to_utf16,
    // copied into the room already there.
    const std::u16string walked = cp936_to_utf16(cp936);
    std::copy(walked.begin(), walked.end(), units.get());
    return WideText(std::move(units), walked.size());
}

std::string utf16_to_cp936(std::u16string_view wide) {
    if (wide.empty()) {
        return {};
    }
    // Code page 936 has no character outside the BMP: a surrogate pair turns
    // into one '?', as one character, rather than one per unit.
    std::u16string without_pairs;
    const auto is_pair = [&](size_t i) {
        return i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] <= 0xDBFF &&
               wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    };
    size_t first_pair = 0;
    while (first_pair < wide.size() && !is_pair(first_pair)) {
        ++first_pair;
    }
    if (first_pair < wide.size()) {
        resize_or_die(without_pairs, wide.size());
        size_t k = 0;
        for (size_t i = 0; i < wide.size(); ++i) {
            without_pairs[k++] = is_pair(i) ? u'?' : wide[i];
            if (is_pair(i)) {
                ++i;
            }
        }
        without_pairs.resize(k);
        wide = without_pairs;
    }
    // Short texts (a match, a group) are encoded on the stack and copied
    // once into a string of their exact size; longer ones are measured
    // first and encoded in pieces into that exact room. Without pairs every
    // unit converts on its own, so the pieces may end anywhere.
    const auto encode = [](std::u16string_view part, char* out, int room) {
        return ::WideCharToMultiByte(CP_GBK, 0, reinterpret_cast<const wchar_t*>(part.data()),
                                     checked_int(part.size()), out, room, nullptr, nullptr);
    };
    char piece[2 * ENCODE_PIECE];
    if (wide.size() <= ENCODE_PIECE) {
        const int k = encode(wide, piece, static_cast<int>(sizeof piece));
        return k > 0 ? detail::allocating_or_die(static_cast<uint64_t>(k),
                                                 [&] { return std::string(piece, k); })
                     : std::string();
    }
    const int total = encode(wide, nullptr, 0);
    if (total <= 0) {
        return {};
    }
    std::string out;
    detail::reserve_or_die(out, static_cast<uint64_t>(total));
    while (!wide.empty()) {
        const size_t take = std::min(wide.size(), ENCODE_PIECE);
        const int k = encode(wide.substr(0, take), piece, static_cast<int>(sizeof piece));
        if (k <= 0) {
            return {};
        }
        out.append(piece, static_cast<size_t>(k));
        wide.remove_prefix(take);
    }
    return out;
}

}  // namespace qn
