// The storage of a text or a byte buffer, in one of two forms: a std::string
// moved in whole (the form in which the text toolkit builds its results, so
// that they move into their value without a copy), or a block of the C heap
// that grows and gives back room in place where the platform can (glibc
// moves a large block by remapping its pages, without copying them), for a
// buffer filled piece by piece such as a download. Either way the bytes are
// followed by a zero byte, and their count fits a 32-bit count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace qn::detail {

// The most bytes a text or a byte buffer holds: its counts are 32-bit.
inline constexpr size_t MAX_BYTES = INT32_MAX;

class ByteStore {
public:
    ByteStore() noexcept = default;
    explicit ByteStore(std::string&& bytes) noexcept : string_(std::move(bytes)) {}
    // A copy is a std::string, whatever the form of the original.
    ByteStore(const ByteStore& other);
    ByteStore& operator=(const ByteStore& other);
    ByteStore(ByteStore&& other) noexcept
        : string_(std::move(other.string_)), block_(std::exchange(other.block_, nullptr)) {}
    ByteStore& operator=(ByteStore&& other) noexcept {
        if (this != &other) {
            free_block();
            string_ = std::move(other.string_);
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    ~ByteStore() {
        if (block_ != nullptr) {
            free_block();
        }
    }

    std::string_view view() const noexcept {
        return block_ != nullptr ? std::string_view(bytes(), block_->size)
                                 : std::string_view(string_);
    }
    // The bytes and the zero byte after them.
    const char* c_str() const noexcept { return block_ != nullptr ? bytes() : string_.c_str(); }
    size_t size() const noexcept { return block_ != nullptr ? block_->size : string_.size(); }
    // The bytes the storage has room for without growing.
    size_t capacity() const noexcept {
        return block_ != nullptr ? block_->room : string_.capacity();
    }
    size_t room_left() const noexcept { return capacity() - size(); }

    // Appends `bytes`, which must fit the room left (room_left()).
    void append_in_room(std::string_view part) noexcept {
        if (block_ == nullptr) {
            string_.append(part);
            return;
        }
        std::memcpy(bytes() + block_->size, part.data(), part.size());
        commit(part.size());
    }
    // Appends `bytes`, the room growing to twice its size when it is full.
    // A total beyond MAX_BYTES, or memory that cannot be had, ends the
    // process with the out-of-memory report.
    void append(std::string_view part) {
        if (part.size() <= room_left()) {
            append_in_room(part);
        } else {
            grow_and_append(part);
        }
    }

    // The room after the bytes, where up to room_left() bytes may be
    // written and then committed; null in the std::string form.
    char* block_room() noexcept { return block_ != nullptr ? bytes() + block_->size : nullptr; }
    // Counts `n` bytes written into the block's room as appended
    // (n <= room_left()).
    void commit(size_t n) noexcept {
        block_->size += static_cast<uint32_t>(n);
        bytes()[block_->size] = '\0';
        if (block_->size >= block_->populated) {
            populate_ahead();
        }
    }

    // Room for `room` bytes in all (at most MAX_BYTES), in a block of the C
    // heap; the bytes already there are kept. False, with nothing changed,
    // when the memory cannot be had.
    bool try_reserve(size_t room) noexcept;
    // Keeps the first `n` bytes (n <= size()).
    void truncate(size_t n) noexcept;
    // Gives back the room beyond the bytes, in place where the platform can.
    void shrink_to_fit() noexcept;
    // The bytes as a std::string: moved out of that form, copied out of a
    // block. The storage is left empty.
    std::string take_string() &&;

    friend bool operator==(const ByteStore& a, const ByteStore& b) noexcept {
        return a.view() == b.view();
    }

private:
    // The start of a block: its counts, then room + 1 bytes (the bytes,
    // the zero byte after them, the rest of the room). The counts live in
    // the block, not here, so that a text stays small in a list of many.
    struct BlockHead {
        uint32_t size;
        uint32_t room;
        // In a large block, where the pages made present ahead of the
        // writes end (see populate_ahead); NOT_POPULATED otherwise. A
        // 64-bit count also keeps the bytes 16-byte aligned.
        uint64_t populated;
    };
    static constexpr uint64_t NOT_POPULATED = UINT64_MAX;

    char* bytes() const noexcept { return reinterpret_cast<char*>(block_ + 1); }
    void grow_and_append(std::string_view part);
    // Makes the next pages of a large block's room present in one call, so
    // that filling it does not fault page by page; memory is committed at
    // most as far ahead as there are bytes, or a few MiB.
    void populate_ahead() noexcept;
    // Sets where populating starts once the block is taken or has grown.
    void start_populating() noexcept;
    void free_block() noexcept;

    std::string string_;
    // The block form, when not null.
    BlockHead* block_ = nullptr;
};

}  // namespace qn::detail
