// The storage of texts and byte buffers in its two forms: a std::string
// moved in, and a block that grows and gives back room in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/byte_store.h"

namespace qn::detail {
namespace {

// Bytes that differ from one position to the next, zero bytes included.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    }
    return s;
}

// Appending across many growths, from the std::string form into a block,
// keeps every byte in order and the zero byte after them; the room never
// exceeds twice the bytes (plus the first room).
TEST(ByteStore, GrowthKeepsTheBytesExact) {
    const std::string want = pattern(3 << 20);
    ByteStore store(std::string("ab"));
    store.append(std::string_view(want).substr(0, 1));
    std::string appended = "ab" + want.substr(0, 1);
    for (size_t at = 1; at < want.size();) {
        const size_t n = std::min<size_t>(1 + at % 3001, want.size() - at);
        store.append(std::string_view(want).substr(at, n));
        appended.append(want, at, n);
        at += n;
        ASSERT_LE(store.capacity(), 2 * store.size() + 64) << at;
    }
    EXPECT_EQ(store.view(), appended);
    EXPECT_EQ(store.c_str()[store.size()], '\0');
}

TEST(ByteStore, ReserveKeepsTheBytesAndShrinkGivesBackTheRoom) {
    for (const bool block_first : {false, true}) {
        ByteStore store(std::string("0123456789"));
        if (block_first) {
            ASSERT_TRUE(store.try_reserve(64));
        }
        ASSERT_TRUE(store.try_reserve(size_t{8} << 20));
        EXPECT_GE(store.capacity(), size_t{8} << 20);
        EXPECT_EQ(store.view(), "0123456789");
        // Bytes written straight into the room, as a read does.
        char* room = store.block_room();
        ASSERT_NE(room, nullptr);
        std::memcpy(room, "abc", 3);
        store.commit(3);
        EXPECT_EQ(store.view(), "0123456789abc");
        store.shrink_to_fit();
        EXPECT_EQ(store.capacity(), 13u);
        EXPECT_EQ(std::string(store.c_str()), "0123456789abc");
        // A smaller request leaves the room as it is.
        EXPECT_TRUE(store.try_reserve(5));
        EXPECT_EQ(store.view(), "0123456789abc");
    }
}

TEST(ByteStore, TruncateCopyMoveAndTakeKeepTheBytes) {
    ByteStore block(std::string("xyz"));
    ASSERT_TRUE(block.try_reserve(1000));
    block.append(std::string_view("\0tail", 5));
    block.truncate(4);
    EXPECT_EQ(block.view(), std::string_view("xyz\0", 4));
    EXPECT_EQ(block.c_str()[4], '\0');

    const ByteStore copy = block;
    EXPECT_EQ(copy, block);
    ByteStore moved = std::move(block);
    EXPECT_EQ(moved.view(), std::string_view("xyz\0", 4));
    EXPECT_EQ(block.size(), 0u);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_EQ(std::move(moved).take_string(), std::string("xyz\0", 4));
    EXPECT_EQ(moved.size(), 0u);  // NOLINT(bugprone-use-after-move)

    ByteStore text(std::string("plain"));
    EXPECT_EQ(text.block_room(), nullptr);
    EXPECT_EQ(std::move(text).take_string(), "plain");
}

// A large block filled through its room as a download fills it, to the last
// byte of the room, then grown, cut back, shrunk and grown again: the pages
// made present ahead of the bytes as they go leave every byte exact.
TEST(ByteStore, LargeBlockFilledThroughItsRoomKeepsTheBytes) {
    const size_t first_room = (size_t{5} << 20) + 100;
    const std::string want = pattern((size_t{11} << 20) + 7);
    ByteStore store;
    ASSERT_TRUE(store.try_reserve(first_room));
    size_t at = 0;
    while (at < first_room) {
        const size_t n = std::min<size_t>(1024, store.room_left());
        std::memcpy(store.block_room(), want.data() + at, n);
        store.commit(n);
        at += n;
    }
    ASSERT_EQ(store.room_left(), 0u);
    store.append(std::string_view(want).substr(at, 3 << 20));
    at += size_t{3} << 20;
    ASSERT_EQ(store.view(), std::string_view(want).substr(0, at));

    store.truncate(at - 5000);
    store.shrink_to_fit();
    at -= 5000;
    while (at < want.size()) {
        const size_t n = std::min<size_t>(1024, want.size() - at);
        store.append(std::string_view(want).substr(at, n));
        at += n;
    }
    EXPECT_EQ(store.view(), want);
    EXPECT_EQ(store.c_str()[store.size()], '\0');
}

}  // namespace
}  // namespace qn::detail
