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
    ByteStore(ByteStore&& other) noexcept;
    ByteStore& operator=(ByteStore&& other) noexcept;
    ~ByteStore();

    std::string_view view() const noexcept {
        return block_ != nullptr ? std::string_view(block_, size_) : std::string_view(string_);
    }
    // The bytes and the zero byte after them.
    const char* c_str() const noexcept { return block_ != nullptr ? block_ : string_.c_str(); }
    size_t size() const noexcept { return block_ != nullptr ? size_ : string_.size(); }
    // The bytes the storage has room for without growing.
    size_t capacity() const noexcept { return block_ != nullptr ? room_ : string_.capacity(); }
    size_t room_left() const noexcept { return capacity() - size(); }

    // Appends `bytes`, which must fit the room left (room_left()).
    void append_in_room(std::string_view bytes) noexcept {
        if (block_ == nullptr) {
            string_.append(bytes);
            return;
        }
        std::memcpy(block_ + size_, bytes.data(), bytes.size());
        size_ += static_cast<uint32_t>(bytes.size());
        block_[size_] = '\0';
    }
    // Appends `bytes`, the room growing to twice its size when it is full.
    // A total beyond MAX_BYTES, or memory that cannot be had, ends the
    // process with the out-of-memory report.
    void append(std::string_view bytes) {
        if (bytes.size() <= room_left()) {
            append_in_room(bytes);
        } else {
            grow_and_append(bytes);
        }
    }

    // The room after the bytes, where up to room_left() bytes may be
    // written and then committed; null in the std::string form.
    char* block_room() noexcept { return block_ != nullptr ? block_ + size_ : nullptr; }
    // Counts `n` bytes written into the block's room as appended
    // (n <= room_left()).
    void commit(size_t n) noexcept {
        size_ += static_cast<uint32_t>(n);
        block_[size_] = '\0';
    }

    // Room for `bytes` bytes in all (at most MAX_BYTES), in a block of the C
    // heap; the bytes already there are kept. False, with nothing changed,
    // when the memory cannot be had.
    bool try_reserve(size_t bytes) noexcept;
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
    void grow_and_append(std::string_view bytes);
    void free_block() noexcept;

    std::string string_;
    // The block form, when not null: `size_` bytes, a zero byte, and room
    // for `room_` bytes in all (the block is room_ + 1 bytes long).
    char* block_ = nullptr;
    uint32_t size_ = 0;
    uint32_t room_ = 0;
};

}  // namespace qn::detail
