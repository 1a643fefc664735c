// The response side of one request: its header blocks read line by line,
// and the body bytes received ahead of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn::inet::curl {

// Appends `more` to `text`; the room doubles as it grows, as a string's
// does, but not past `cap` bytes unless the text itself needs more.
void append_within(std::string& text, std::string_view more, size_t cap);

// Reads response header blocks one line at a time (line ends already cut
// off) and gives each block back as WinINet's raw header text: the status
// line and every header line ended by "\r\n", then an empty line. A line is
// kept as it came, except that it ends at a zero byte, if it holds one, so
// that the block stays a text.
class HeadReader {
public:
    // `room` caps the doubling of the block's memory (see append_within).
    explicit HeadReader(size_t room = SIZE_MAX) : room_(room) {}

    // Takes one line. True when the line was the empty line that ends a
    // block begun by a status line; the block can then be taken.
    bool add(std::string_view line);

    // Whether a status line began a block whose end has not come yet.
    bool inside_block() const noexcept { return inside_; }
    // The status code of the current or last block (0 when unreadable).
    long status() const noexcept { return status_; }
    // The first Location value of the current or last block, trimmed.
    const std::string& location() const noexcept { return location_; }
    // The first Content-Length value of the current or last block, trimmed.
    const std::string& content_length() const noexcept { return content_length_; }
    // Whether the current or last block's transfer coding ends in
    // "chunked" (the last Transfer-Encoding line decides).
    bool chunked() const noexcept { return chunked_; }
    // The bytes of memory the block holds.
    size_t held() const noexcept { return block_.capacity(); }
    // The finished block; the reader starts afresh.
    std::string take_block();

private:
    size_t room_;
    std::string block_;
    std::string location_;
    std::string content_length_;
    long status_ = 0;
    bool chunked_ = false;
    bool inside_ = false;
};

// Body bytes that arrived before the reader asked for them.
class BodyQueue {
public:
    // Room for `bytes` queued bytes, taken once so that the queue's memory
    // is touched once and then reused.
    void reserve(size_t bytes) { bytes_.reserve(bytes); }
    void append(std::string_view bytes);
    // Moves up to `size` bytes into `buffer`; the number moved.
    size_t take(void* buffer, size_t size);
    size_t unread() const noexcept { return bytes_.size() - taken_; }
    bool empty() const noexcept { return unread() == 0; }

private:
    std::string bytes_;
    size_t taken_ = 0;
};

}  // namespace qn::inet::curl
