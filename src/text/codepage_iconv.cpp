// Code page 936 <-> UTF-16 on glibc. iconv ("CP936") is the authority on
// every mapping, but it is asked only once per character: the first
// conversion in each direction fills a table from it, and every conversion
// after that is a table walk with a fast path for ASCII runs. A byte or a
// character that does not convert becomes U+FFFD or '?', as iconv reports it.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/checked_alloc.h"
#include "base/fatal.h"
#include "base/memory_hint.h"
#include "text/codepage.h"

namespace qn {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// One iconv conversion descriptor, closed when the handle goes.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == invalid()) {
            fatal_error("The code page 936 conversion (iconv CP936) is not available.");
        }
    }
    ~Iconv() { ::iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts one whole input sequence; false when iconv refuses any of it.
    bool convert_one(const char* in, size_t in_len, char* out, size_t out_room, size_t& out_len) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        size_t dst_left = out_room;
        if (::iconv(cd_, &src, &in_len, &dst, &dst_left) == static_cast<size_t>(-1) ||
            in_len != 0) {
            return false;
        }
        out_len = out_room - dst_left;
        return true;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }
    iconv_t cd_;
};

// Code page 936 -> UTF-16: one entry per byte and one per two-byte
// sequence; 0 marks a sequence that does not convert.
struct DecodeTable {
    std::array<char16_t, 256> single{};
    std::array<char16_t, 128 * 256> pair{};  // index (lead - 0x80) * 256 + trail

    DecodeTable() {
        Iconv conv("UTF-16LE", "CP936");
        char out[8];
        size_t n = 0;
        for (unsigned b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            if (conv.convert_one(&in, 1, out, sizeof out, n) && n == 2) {
                single[b] = unit(out);
            }
        }
        for (unsigned lead = 0x80; lead < 0x100; ++lead) {
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (conv.convert_one(in, 2, out, sizeof out, n) && n == 2) {
                    pair[(lead - 0x80) * 256 + trail] = unit(out);
                }
            }
        }
    }

    static char16_t unit(const char* le) {
        return static_cast<char16_t>(static_cast<unsigned char>(le[0]) |
                                     static_cast<unsigned char>(le[1]) << 8);
    }
};

// UTF-16 -> code page 936: one entry per code unit outside the surrogates;
// the bytes in the low 16 bits (one byte when below 0x100), 0xFFFFFFFF for
// a unit that does not convert.
struct EncodeTable {
    static constexpr uint32_t NONE = 0xFFFFFFFF;
    std::unique_ptr<uint32_t[]> code = std::make_unique<uint32_t[]>(0x10000);

    EncodeTable() {
        Iconv conv("CP936", "UTF-16LE");
        char out[8];
        size_t n = 0;
        for (uint32_t u = 0; u < 0x10000; ++u) {
            code[u] = NONE;
            if (u >= 0xD800 && u <= 0xDFFF) {
                continue;
            }
            const char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
            if (!conv.convert_one(in, 2, out, sizeof out, n)) {
                continue;
            }
            if (n == 1) {
                code[u] = static_cast<unsigned char>(out[0]);
            }
            if (n == 2) {
                code[u] = 0x10000u | static_cast<unsigned char>(out[0]) << 8 |
                          static_cast<unsigned char>(out[1]);
            }
        }
    }
};

const DecodeTable& decode_table() {
    static const DecodeTable table;
    return table;
}

const EncodeTable& encode_table() {
    static const EncodeTable table;
    return table;
}

template <class S>
void reserve_for(S& s, uint64_t units) {
    detail::allocating_or_die(units * sizeof(typename S::value_type),
                              [&] { s.reserve(static_cast<size_t>(units)); });
    detail::hint_large_block(s.data(), s.capacity() * sizeof(typename S::value_type));
}

// The length of the run of bytes below 0x80 at the start of `p[0, n)`.
size_t ascii_run(const unsigned char* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) {
            break;
        }
    }
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    return i;
}

// Decodes `n` bytes at `p` into `w`, which has room for `n` units (no
// byte sequence gives more than one unit); answers the units written.
size_t decode_into(const unsigned char* p, size_t n, char16_t* const out) {
    const DecodeTable& table = decode_table();
    char16_t* w = out;
    size_t i = 0;
    while (i < n) {
        const size_t run = ascii_run(p + i, n - i);
        for (size_t k = 0; k < run; ++k) {
            w[k] = p[i + k];
        }
        w += run;
        i += run;
        if (i == n) {
            break;
        }
        // Bytes of 0x80 or above, each a two-byte sequence when its pair
        // converts, else the byte alone, else one U+FFFD for that byte;
        // Chinese text comes in runs of them.
        while (i < n && p[i] >= 0x80) {
            const unsigned b = p[i];
            if (i + 1 < n) {
                if (const char16_t u = table.pair[(b - 0x80) * 256 + p[i + 1]]; u != 0) {
                    *w++ = u;
                    i += 2;
                    continue;
                }
            }
            *w++ = table.single[b] != 0 ? table.single[b] : REPLACEMENT;
            ++i;
        }
    }
    return static_cast<size_t>(w - out);
}

// Whether units i and i + 1 of `wide` are a surrogate pair.
bool is_pair(std::u16string_view wide, size_t i) {
    return wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
           wide[i + 1] <= 0xDFFF;
}

// The bytes `wide` encodes to.
size_t encoded_size(std::u16string_view wide) {
    const EncodeTable& table = encode_table();
    size_t bytes = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (u < 0x80) {
            ++bytes;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            i += is_pair(wide, i) ? 1 : 0;
            ++bytes;
        } else {
            bytes += (table.code[u] != EncodeTable::NONE && (table.code[u] & 0x10000u)) ? 2 : 1;
        }
    }
    return bytes;
}

// Encodes `wide` into `out`, which has room for two bytes a unit; answers
// the bytes written.
size_t encode_into(std::u16string_view wide, char* const out) {
    const EncodeTable& table = encode_table();
    char* w = out;
    const size_t n = wide.size();
    for (size_t i = 0; i < n; ++i) {
        // Four units below 0x80 at a time.
        while (i + 4 <= n) {
            uint64_t units;
            std::memcpy(&units, wide.data() + i, 8);
            if (units & 0xFF80FF80FF80FF80ull) {
                break;
            }
            for (int k = 0; k < 4; ++k) {
                w[k] = static_cast<char>(wide[i + static_cast<size_t>(k)]);
            }
            w += 4;
            i += 4;
        }
        if (i == n) {
            break;
        }
        const char16_t u = wide[i];
        if (u < 0x80) {
            *w++ = static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            // No character outside the basic plane has a code in 936: a
            // surrogate pair becomes one '?', a lone surrogate as well.
            i += is_pair(wide, i) ? 1 : 0;
            *w++ = '?';
            continue;
        }
        const uint32_t code = table.code[u];
        if (code == EncodeTable::NONE) {
            *w++ = '?';
        } else if (code & 0x10000u) {
            *w++ = static_cast<char>((code >> 8) & 0xFF);
            *w++ = static_cast<char>(code & 0xFF);
        } else {
            *w++ = static_cast<char>(code);
        }
    }
    return static_cast<size_t>(w - out);
}

// Texts up to this many units are encoded on the stack and copied once into
// a string of their exact size; longer ones are measured first and then
// encoded in pieces of this size into that exact room.
constexpr size_t ENCODE_PIECE = 1024;

}  // namespace

std::u16string cp936_to_utf16(std::string_view cp936) {
    if (cp936.empty()) {
        return {};
    }
    const size_t n = cp936.size();
    std::u16string out;
    reserve_for(out, n);
    out.resize(n);
    out.resize(decode_into(reinterpret_cast<const unsigned char*>(cp936.data()), n, out.data()));
    return out;
}

WideText cp936_to_wide(std::string_view cp936) {
    if (cp936.empty()) {
        return {};
    }
    const size_t n = cp936.size();
    std::unique_ptr<char16_t[]> units =
        detail::allocating_or_die(static_cast<uint64_t>(n) * sizeof(char16_t),
                                  [&] { return std::unique_ptr<char16_t[]>(new char16_t[n]); });
    detail::hint_large_block(units.get(), n * sizeof(char16_t));
    const size_t size =
        decode_into(reinterpret_cast<const unsigned char*>(cp936.data()), n, units.get());
    return WideText(std::move(units), size);
}

std::string utf16_to_cp936(std::u16string_view wide) {
    char piece[2 * ENCODE_PIECE];
    if (wide.size() <= ENCODE_PIECE) {
        const size_t k = encode_into(wide, piece);
        return detail::allocating_or_die(k, [&] { return std::string(piece, k); });
    }
    std::string out;
    reserve_for(out, encoded_size(wide));
    while (!wide.empty()) {
        size_t take = std::min(wide.size(), ENCODE_PIECE);
        if (take < wide.size() && is_pair(wide, take - 1)) {
            --take;  // a surrogate pair stays in one piece
        }
        out.append(piece, encode_into(wide.substr(0, take), piece));
        wide.remove_prefix(take);
    }
    return out;
}

}  // namespace qn
