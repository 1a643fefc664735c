#include "curl/reply_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "curl/response_buffer.h"

namespace qn::inet::curl {
namespace {

constexpr size_t CHUNK_LINE_LIMIT = 4096;

// Only digits, and not more than fit.
std::optional<uint64_t> parse_length(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (!ascii::is_digit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The hexadecimal size before any extension; leading zeros do not count
// against the sixteen digits that fit.
std::optional<uint64_t> parse_chunk_size(std::string_view line) {
    line = ascii::trim(line.substr(0, line.find(';')), " \t");
    if (line.empty()) {
        return std::nullopt;
    }
    const size_t first = line.find_first_not_of('0');
    const std::string_view digits =
        first == std::string_view::npos ? std::string_view() : line.substr(first);
    if (digits.size() > 16) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = ascii::is_digit(c) ? c - '0' : ascii::to_lower(c) - 'a' + 10;
        if (digit < 0 || digit > 15) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

ReplyReader::ReplyReader(Source source, bool head_request, size_t head_limit)
    : source_(std::move(source)), head_request_(head_request), head_limit_(head_limit) {}

// Appends what the source has to `in_`, after dropping what was taken, so
// that `in_` holds at most the pending bytes and one receive.
ReplyReader::Wait ReplyReader::receive() {
    if (closed_) {
        return Wait::closed;
    }
    if (pos_ > 0) {
        in_.erase(0, pos_);
        pos_ = 0;
    }
    char block[RECEIVE_BLOCK];
    size_t got = 0;
    const Wait wait = source_(block, sizeof block, &got);
    if (wait == Wait::closed) {
        closed_ = true;
        return wait;
    }
    if (wait != Wait::data || got == 0) {
        return Wait::failed;
    }
    append_within(in_, std::string_view(block, std::min(got, sizeof block)),
                  head_limit_ + RECEIVE_BLOCK);
    peak_held_ = std::max(peak_held_, in_.capacity());
    return Wait::data;
}

// The next line, without its line end, receiving more as needed; nothing
// when the line (line end included) would take more than `limit` bytes or
// the connection ends or fails first. Each byte is looked at once in the
// search for the line end, however many receives a long line takes. The
// view lasts until the next receive; `consumed`, when given, is set to the
// bytes taken, line end included.
std::optional<std::string_view> ReplyReader::next_line(size_t limit, size_t* consumed) {
    for (;;) {
        const size_t end = in_.find('\n', pos_ + scanned_);
        if (end != std::string::npos) {
            const size_t taken = end + 1 - pos_;
            if (taken > limit) {
                return std::nullopt;
            }
            std::string_view line(in_.data() + pos_, end - pos_);
            if (consumed != nullptr) {
                *consumed = taken;
            }
            pos_ = end + 1;
            scanned_ = 0;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            return line;
        }
        scanned_ = in_.size() - pos_;
        if (scanned_ >= limit || receive() != Wait::data) {
            return std::nullopt;
        }
    }
}

bool ReplyReader::read_head() {
    HeadReader reader(head_limit_);
    bool first = true;
    size_t used = 0;  // of the limit, by every line of every block so far
    for (;;) {
        size_t consumed = 0;
        const std::optional<std::string_view> line = next_line(head_limit_ - used, &consumed);
        if (!line) {
            return false;
        }
        used += consumed;
        if (first && !ascii::istarts_with(*line, "HTTP/")) {
            return false;
        }
        first = false;
        const bool complete = reader.add(*line);
        peak_held_ = std::max(peak_held_, in_.capacity() + reader.held());
        if (!complete) {
            continue;
        }
        if (reader.status() >= 100 && reader.status() < 200) {
            reader.take_block();
            first = true;
            continue;
        }
        break;
    }
    status_ = reader.status();
    head_ = reader.take_block();
    if (head_request_ || status_ == 204 || status_ == 304) {
        body_ = Body::none;
        ended_ = true;
    } else if (reader.chunked()) {
        body_ = Body::chunked;
    } else if ((length_ = parse_length(reader.content_length()))) {
        body_ = Body::length;
        left_ = *length_;
        ended_ = left_ == 0;
    } else {
        body_ = Body::to_close;
    }
    return true;
}

// Reads the next chunk's size line (after the line end of the chunk
// before); at the last chunk the body has ended. False when the line cannot
// be read as a size, or does not come.
bool ReplyReader::next_chunk() {
    for (;;) {
        const std::optional<std::string_view> line = next_line(CHUNK_LINE_LIMIT);
        if (!line) {
            return false;
        }
        if (line->empty()) {
            continue;  // the line end after the chunk before
        }
        const std::optional<uint64_t> size = parse_chunk_size(*line);
        if (!size) {
            return false;
        }
        left_ = *size;
        ended_ = left_ == 0;
        return true;
    }
}

bool ReplyReader::read(void* buffer, uint32_t size, uint32_t* count) {
    *count = 0;
    while (!ended_) {
        if (body_ == Body::chunked && left_ == 0) {
            if (!next_chunk()) {
                ended_ = true;
                return false;
            }
            continue;
        }
        if (pos_ == in_.size()) {
            const Wait wait = receive();
            if (wait == Wait::failed) {
                return false;
            }
            if (wait == Wait::closed) {
                // The end of the connection ends the body (cut short when a
                // length had been given).
                ended_ = true;
                break;
            }
        }
        // At most `size` bytes, so the count fits the 32 bits it is given in.
        uint64_t want = std::min<uint64_t>(size, in_.size() - pos_);
        if (body_ != Body::to_close) {
            want = std::min(want, left_);
        }
        const auto n = static_cast<size_t>(want);
        std::memcpy(buffer, in_.data() + pos_, n);
        pos_ += n;
        scanned_ = 0;
        if (body_ != Body::to_close) {
            left_ -= n;
            ended_ = body_ == Body::length && left_ == 0;
        }
        *count = static_cast<uint32_t>(n);
        return true;
    }
    return true;
}

}  // namespace qn::inet::curl
