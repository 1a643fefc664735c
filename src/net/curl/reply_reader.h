// A response read by hand from whatever bytes a source hands over, as
// WinINet reads it: lines end at a line feed, every line of the head is
// kept, a line is cut at a zero byte, interim 1xx responses are passed over,
// and the body is framed by a chunked transfer coding (when it is the final
// coding), else by a Content-Length that is a number, else by the end of the
// connection. The answer to a HEAD, a 204 and a 304 has no body.
//
// The whole head (interim responses included) is bounded, however its bytes
// are cut into lines and receives: a head over the limit is no response.
// The memory held stays within the limit, a pending line, and one receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qn::inet::curl {

// A head larger than this is not a response but an attack on memory.
inline constexpr size_t DEFAULT_HEAD_LIMIT = 16 * 1024 * 1024;

class ReplyReader {
public:
    enum class Wait { data, closed, failed };
    // Puts up to `size` bytes into `block` and sets `*got`: `data` with at
    // least one byte, `closed` at the end of the connection, `failed` when
    // nothing more can come (an error, a timeout).
    using Source = std::function<Wait(char* block, size_t size, size_t* got)>;

    static constexpr size_t RECEIVE_BLOCK = 64 * 1024;

    ReplyReader(Source source, bool head_request, size_t head_limit = DEFAULT_HEAD_LIMIT);

    // Reads up to the end of the final response's head; true when it
    // arrived, began with "HTTP/" and stayed within the limit.
    bool read_head();
    // The next body bytes (at most `size`): true with a count of 0 at the
    // end of the body, false when the source failed or the chunked framing
    // could not be read (what came before stays delivered).
    bool read(void* buffer, uint32_t size, uint32_t* count);

    const std::string& head() const noexcept { return head_; }
    long status() const noexcept { return status_; }
    std::optional<uint64_t> content_length() const { return length_; }
    // The most memory the reader's buffers held at once, in bytes.
    size_t peak_held() const noexcept { return peak_held_; }

private:
    enum class Body { none, length, chunked, to_close };

    Wait receive();
    std::optional<std::string_view> next_line(size_t limit, size_t* consumed = nullptr);
    bool next_chunk();

    Source source_;
    bool head_request_;
    size_t head_limit_;

    std::string in_;      // received, not yet taken
    size_t pos_ = 0;      // where the untaken bytes begin
    size_t scanned_ = 0;  // bytes after pos_ known to hold no line feed
    bool closed_ = false;

    std::string head_;
    size_t peak_held_ = 0;
    long status_ = 0;
    Body body_ = Body::none;
    std::optional<uint64_t> length_;
    uint64_t left_ = 0;  // of the body (length) or of the current chunk
    bool ended_ = false;
};

}  // namespace qn::inet::curl
