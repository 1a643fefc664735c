#include "base/byte_store.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/checked_alloc.h"
#include "base/fatal.h"
#include "base/memory_hint.h"

namespace qn::detail {

ByteStore::ByteStore(const ByteStore& other) : string_(copied_or_die(other.view())) {}

ByteStore& ByteStore::operator=(const ByteStore& other) {
    if (this != &other) {
        const std::string_view bytes = other.view();
        if (block_ == nullptr && bytes.size() <= string_.capacity()) {
            // The room this store already has takes the copy: nothing is
            // allocated (a value assigned over and over, such as a kept last
            // answer, reuses it).
            string_.assign(bytes);
        } else {
            std::string copy = copied_or_die(bytes);
            free_block();
            string_ = std::move(copy);
        }
    }
    return *this;
}

void ByteStore::free_block() noexcept {
    std::free(block_);
    block_ = nullptr;
}

bool ByteStore::try_reserve(size_t room) noexcept {
    room = std::min(room, MAX_BYTES);
    if (block_ != nullptr) {
        if (room <= block_->room) {
            return true;
        }
        // realloc keeps the bytes; glibc grows a large block by remapping
        // its pages, so nothing is copied and no page is touched.
        void* grown = std::realloc(block_, sizeof(BlockHead) + room + 1);
        if (grown == nullptr) {
            return false;
        }
        block_ = static_cast<BlockHead*>(grown);
        block_->room = static_cast<uint32_t>(room);
        start_populating();
        return true;
    }
    room = std::max(room, string_.size());
    void* fresh = std::malloc(sizeof(BlockHead) + room + 1);
    if (fresh == nullptr) {
        return false;
    }
    block_ = new (fresh) BlockHead{static_cast<uint32_t>(string_.size()),
                                   static_cast<uint32_t>(room), NOT_POPULATED};
    std::memcpy(bytes(), string_.data(), string_.size() + 1);
    std::string().swap(string_);
    start_populating();
    return true;
}

namespace {

// The least a large block's pages are made present ahead of its bytes;
// beyond it, as far ahead as there are bytes (fewer, larger calls fill
// faster), so that the memory committed stays within twice the bytes plus
// this step.
constexpr uint64_t POPULATE_STEP = uint64_t{4} << 20;

}  // namespace

void ByteStore::start_populating() noexcept {
    // After the block was taken or grown (and perhaps moved), the pages
    // known to be present are those of the bytes.
    block_->populated = block_->room < LARGE_BLOCK ? NOT_POPULATED : block_->size;
}

void ByteStore::populate_ahead() noexcept {
    // The pages up to the bytes' end are present: they have been written.
    const uint64_t from = block_->size;
    const uint64_t to =
        std::min<uint64_t>(from + std::max<uint64_t>(POPULATE_STEP, from), block_->room);
    if (to <= from) {
        // The room is full: nothing more to populate until it grows.
        block_->populated = NOT_POPULATED;
        return;
    }
    populate_for_writing(bytes() + from, static_cast<size_t>(to - from));
    block_->populated = to;
}

void ByteStore::truncate(size_t n) noexcept {
    if (block_ == nullptr) {
        string_.resize(std::min(n, string_.size()));
        return;
    }
    block_->size = static_cast<uint32_t>(std::min<size_t>(n, block_->size));
    bytes()[block_->size] = '\0';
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
    if (block_->room == block_->size) {
        return;
    }
    // Shrinking a block may move it; where it cannot be done the room stays.
    if (void* shrunk = std::realloc(block_, sizeof(BlockHead) + block_->size + 1)) {
        block_ = static_cast<BlockHead*>(shrunk);
        block_->room = block_->size;
        block_->populated = NOT_POPULATED;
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

void ByteStore::grow_and_append(std::string_view part) {
    const uint64_t total = uint64_t{size()} + part.size();
    checked_size(total);
    const uint64_t doubled = 2 * uint64_t{capacity()};
    const uint64_t want = std::min<uint64_t>(std::max(total, doubled), MAX_BYTES);
    if (!try_reserve(static_cast<size_t>(want)) && !try_reserve(static_cast<size_t>(total))) {
        fatal_out_of_memory(total);
    }
    append_in_room(part);
}

}  // namespace qn::detail
