#include "base/byte_store.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/checked_alloc.h"
#include "base/fatal.h"

namespace qn::detail {

ByteStore::ByteStore(const ByteStore& other) : string_(copied_or_die(other.view())) {}

ByteStore& ByteStore::operator=(const ByteStore& other) {
    if (this != &other) {
        std::string copy = copied_or_die(other.view());
        free_block();
        string_ = std::move(copy);
    }
    return *this;
}

ByteStore::ByteStore(ByteStore&& other) noexcept
    : string_(std::move(other.string_)),
      block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {
    other.string_.clear();
}

ByteStore& ByteStore::operator=(ByteStore&& other) noexcept {
    if (this != &other) {
        free_block();
        string_ = std::move(other.string_);
        other.string_.clear();
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
        room_ = std::exchange(other.room_, 0);
    }
    return *this;
}

ByteStore::~ByteStore() { free_block(); }

void ByteStore::free_block() noexcept {
    std::free(block_);
    block_ = nullptr;
    size_ = 0;
    room_ = 0;
}

bool ByteStore::try_reserve(size_t bytes) noexcept {
    bytes = std::min(bytes, MAX_BYTES);
    if (block_ != nullptr) {
        if (bytes <= room_) {
            return true;
        }
        // realloc keeps the bytes; glibc grows a large block by remapping
        // its pages, so nothing is copied and no page is touched.
        char* grown = static_cast<char*>(std::realloc(block_, bytes + 1));
        if (grown == nullptr) {
            return false;
        }
        block_ = grown;
        room_ = static_cast<uint32_t>(bytes);
        return true;
    }
    bytes = std::max(bytes, string_.size());
    char* fresh = static_cast<char*>(std::malloc(bytes + 1));
    if (fresh == nullptr) {
        return false;
    }
    std::memcpy(fresh, string_.data(), string_.size() + 1);
    block_ = fresh;
    size_ = static_cast<uint32_t>(string_.size());
    room_ = static_cast<uint32_t>(bytes);
    std::string().swap(string_);
    return true;
}

void ByteStore::truncate(size_t n) noexcept {
    if (block_ == nullptr) {
        string_.resize(std::min(n, string_.size()));
        return;
    }
    size_ = static_cast<uint32_t>(std::min<size_t>(n, size_));
    block_[size_] = '\0';
}

void ByteStore::shrink_to_fit() noexcept {
    if (block_ == nullptr) {
        try {
            string_.shrink_to_fit();
        } catch (...) {
            // Keeping the room is harmless.
        }
        return;
    }
    if (room_ == size_) {
        return;
    }
    // Shrinking a block may move it; where it cannot be done the room stays.
    if (char* shrunk = static_cast<char*>(std::realloc(block_, size_t{size_} + 1))) {
        block_ = shrunk;
        room_ = size_;
    }
}

std::string ByteStore::take_string() && {
    if (block_ == nullptr) {
        std::string out = std::move(string_);
        string_.clear();
        return out;
    }
    std::string out = copied_or_die(view());
    free_block();
    return out;
}

void ByteStore::grow_and_append(std::string_view bytes) {
    const uint64_t total = uint64_t{size()} + bytes.size();
    checked_size(total);
    const uint64_t doubled = 2 * uint64_t{capacity()};
    const uint64_t want = std::min<uint64_t>(std::max(total, doubled), MAX_BYTES);
    if (!try_reserve(static_cast<size_t>(want)) && !try_reserve(static_cast<size_t>(total))) {
        fatal_out_of_memory(total);
    }
    append_in_room(bytes);
}

}  // namespace qn::detail
