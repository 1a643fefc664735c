// The hand-read HTTP response of the Linux layer, fed the bytes a server
// could send, cut into receives of varying size. The first four bytes set
// the case: bit 0 of the first asks a HEAD; the second sets the head bound
// (64 to 4,144 bytes, so that the bound is reached); the third seeds the
// receive sizes (with its top bit set, each receive takes all it has room
// for, so that whole lines arrive together); the fourth sets the reader's
// block (1 to 1,024 bytes).
//
// Checked: a head that arrived begins with "HTTP/", ends with an empty line,
// is a final response and stays near its bound; no read hands out more than
// it was asked for or more than was sent; the answer to a HEAD, a 204 and a
// 304 has no body; the reading ends; the reader's memory stays within its
// bound, the pending line and a receive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"

#include "curl/reply_reader.h"

namespace {

using qn::inet::curl::ReplyReader;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "reply_reader_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const bool head_request = (data[0] & 1) != 0;
    const size_t limit = 64 + size_t{data[1]} * 16;
    const bool whole = (data[2] & 0x80) != 0;
    uint32_t seed = data[2] * 2654435761u + 1;
    const uint32_t block = 1 + data[3] * 4;
    const std::string_view wire(reinterpret_cast<const char*>(data + 4), size - 4);

    size_t sent = 0;
    size_t receives = 0;
    ReplyReader reader(
        [&](char* out, size_t room, size_t* got) {
            ++receives;
            if (sent == wire.size()) {
                return ReplyReader::Wait::closed;
            }
            seed = seed * 1103515245u + 12345u;
            const size_t piece = whole ? room : 1 + (seed >> 16) % 97;
            const size_t n = std::min({piece, room, wire.size() - sent});
            std::memcpy(out, wire.data() + sent, n);
            sent += n;
            *got = n;
            return ReplyReader::Wait::data;
        },
        head_request, limit);

    if (!reader.read_head()) {
        check(reader.peak_held() <= 3 * limit + 2 * ReplyReader::RECEIVE_BLOCK,
              "memory beyond the bound on a refused head");
        return 0;
    }
    const std::string& head = reader.head();
    check(qn::ascii::istarts_with(head, "HTTP/"), "head without its status line");
    check(head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0,
          "head without its empty line");
    check(head.find('\0') == std::string::npos, "zero byte in the head");
    // A line cut at "\n" gains a "\r" in the block: at most half again.
    check(head.size() <= limit + limit / 2 + 2, "head beyond its bound");
    check(reader.status() < 100 || reader.status() >= 200, "an interim response as the final one");

    const bool no_body = head_request || reader.status() == 204 || reader.status() == 304;
    std::vector<char> buffer(block);
    size_t body = 0;
    size_t reads = 0;
    for (;;) {
        uint32_t count = 12345;
        const bool ok = reader.read(buffer.data(), block, &count);
        check(count <= block, "a read past the size it was given");
        ++reads;
        check(reads <= wire.size() + 2, "the reading does not end");
        if (!ok || count == 0) {
            break;
        }
        body += count;
    }
    check(body <= wire.size(), "more body than was sent");
    check(!no_body || body == 0, "a body where none may be");
    check(receives <= wire.size() + 2, "receiving after the end");
    check(reader.peak_held() <= 3 * limit + 2 * ReplyReader::RECEIVE_BLOCK,
          "memory beyond the bound");
    return 0;
}
