#include "curl/response_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"

namespace qn::inet::curl {
namespace {

// Whether `line` is the header `name`; its value, trimmed, goes to `value`.
bool header_value(std::string_view line, std::string_view name, std::string_view& value) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !ascii::istarts_with(line, name)) {
        return false;
    }
    value = ascii::trim(line.substr(name.size() + 1), " \t");
    return true;
}

// Whether the last coding of a Transfer-Encoding value is "chunked": only
// then does the chunked framing end the body (a coding after it would have
// to be undone before the chunks could be seen).
bool ends_in_chunked(std::string_view value) {
    const size_t comma = value.rfind(',');
    const std::string_view last =
        ascii::trim(comma == std::string_view::npos ? value : value.substr(comma + 1), " \t");
    return ascii::iequals(last, "chunked");
}

}  // namespace

void append_within(std::string& text, std::string_view more, size_t cap) {
    const size_t needed = text.size() + more.size();
    if (needed > text.capacity()) {
        const size_t room = std::max(needed, std::min(text.capacity() * 2, cap));
        if (room < text.capacity() * 2) {
            // A string asked for less than twice its room takes twice
            // anyway; a new one takes what it is asked for.
            std::string grown;
            grown.reserve(room);
            grown.append(text);
            text.swap(grown);
        } else {
            text.reserve(room);
        }
    }
    text.append(more);
}

bool HeadReader::add(std::string_view line) {
    const size_t zero = line.find('\0');
    if (zero != std::string_view::npos) {
        line = line.substr(0, zero);
    }
    if (ascii::istarts_with(line, "HTTP/")) {
        // A new response begins (an interim 1xx or a redirect came first).
        block_.clear();
        append_within(block_, line, room_);
        append_within(block_, "\r\n", room_);
        location_.clear();
        content_length_.clear();
        chunked_ = false;
        status_ = 0;
        const size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            status_ = std::atol(std::string(line.substr(blank + 1, 3)).c_str());
        }
        inside_ = true;
        return false;
    }
    if (!inside_) {
        return false;
    }
    if (line.empty()) {
        append_within(block_, "\r\n", room_);
        inside_ = false;
        return true;
    }
    append_within(block_, line, room_);
    append_within(block_, "\r\n", room_);
    std::string_view value;
    if (location_.empty() && header_value(line, "Location", value)) {
        location_.assign(value);
    } else if (content_length_.empty() && header_value(line, "Content-Length", value)) {
        content_length_.assign(value);
    } else if (header_value(line, "Transfer-Encoding", value)) {
        chunked_ = ends_in_chunked(value);
    }
    return false;
}

std::string HeadReader::take_block() {
    std::string block = std::move(block_);
    block_.clear();
    return block;
}

void BodyQueue::append(std::string_view bytes) {
    // What was taken is dropped before the queue grows on.
    if (taken_ > 0 && taken_ >= bytes_.size() / 2) {
        bytes_.erase(0, taken_);
        taken_ = 0;
    }
    bytes_.append(bytes);
}

size_t BodyQueue::take(void* buffer, size_t size) {
    const size_t n = std::min(size, unread());
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, bytes_.data() + taken_, n);
    taken_ += n;
    if (taken_ == bytes_.size()) {
        // Emptied: the room is kept for the next bytes.
        bytes_.clear();
        taken_ = 0;
    }
    return n;
}

}  // namespace qn::inet::curl
