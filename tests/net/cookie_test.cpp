#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/cookie.h"

namespace qn {
namespace {

struct MergeCase {
    const char* old_cookies;
    const char* new_cookies;
    const char* merged;
    const char* new_after;
};

class CookieMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(CookieMerge, RewritesBothAndReturnsTheMergedCopy) {
    const MergeCase& c = GetParam();
    Text old_cookies = c.old_cookies;
    Text new_cookies = c.new_cookies;
    const Text result = cookie_merge(old_cookies, new_cookies);
    EXPECT_EQ(old_cookies.str(), c.merged);
    EXPECT_EQ(result.str(), c.merged);
    EXPECT_EQ(new_cookies.str(), c.new_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CookieMerge,
    ::testing::Values(MergeCase{"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
                      MergeCase{"a=1", "a=deleted", "", "a=deleted"},
                      MergeCase{"a=1;a=2", "", "a=1", ""}, MergeCase{"", "", "", ""},
                      MergeCase{"flag; a=1", "a=2", "a=2; flag", "a=2"},
                      MergeCase{"a=x y", "b=1", "b=1; a=xy", "b=1"},
                      MergeCase{"a=1;;b=2", "c=3", "c=3; a=1; ; b=2", "c=3"},
                      MergeCase{"", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
                      MergeCase{"a=DELETED", "b=1", "b=1; a=DELETED", "b=1"},
                      MergeCase{"a=1;", "b=2;", "b=2; a=1", "b=2;"},
                      // A deleted item removes the old cookie and itself.
                      MergeCase{"a=1; b=2", "b=deleted; c=3", "c=3; a=1", "b=deleted;c=3"},
                      // Repeated whole items appear once.
                      MergeCase{"", "x=1;y=2;x=1", "x=1; y=2", "x=1;y=2;x=1"},
                      // Full-width blanks go too.
                      MergeCase{"a=\xA1\xA1"
                                "1",
                                "b=2", "b=2; a=1", "b=2"}));

TEST(CookieKey, NameBeforeTheFirstEqualsTrimmed) {
    EXPECT_EQ(cookie_key(" sid =1=2").str(), "sid");
    EXPECT_EQ(cookie_key(" flag ").str(), "flag");
    EXPECT_EQ(cookie_key("=v").str(), "");
    EXPECT_EQ(cookie_key("").str(), "");
}

TEST(CookieLists, HasKeyIndexOfAndDedupeJoin) {
    const TextList list = txt_split("a=1;b=2;b=2;flag", ";");
    EXPECT_TRUE(cookie_has_key(list, "b"));
    EXPECT_TRUE(cookie_has_key(list, "flag"));
    EXPECT_FALSE(cookie_has_key(list, "B"));
    EXPECT_FALSE(cookie_has_key(TextList(), ""));

    EXPECT_EQ(list_index_of(list, "b=2"), 2);
    EXPECT_EQ(list_index_of(list, "flag"), 4);
    EXPECT_EQ(list_index_of(list, "B=2"), -1);
    EXPECT_EQ(list_index_of(TextList(), ""), -1);

    EXPECT_EQ(list_dedupe_join("x; y; x", "; ").str(), "x; y");
    EXPECT_EQ(list_dedupe_join("", "; ").str(), "");
    EXPECT_EQ(list_dedupe_join("a,,b,,a", ",").str(), "a,,b");
}

// The merge as its steps read, one list scan per look-up, with the list
// operations themselves: what the merge must answer on any input.
Text reference_merge(Text& old_cookies, Text& new_cookies) {
    old_cookies = txt_strip_spaces(old_cookies);
    new_cookies = txt_strip_spaces(new_cookies);
    const TextList old_items = txt_split(old_cookies, ";");
    TextList merged = txt_split(new_cookies, ";");
    for (const Text& item : old_items.items()) {
        if (!cookie_has_key(merged, cookie_key(item))) {
            list_append(merged, item);
        }
    }
    Text joined;
    for (const Text& item : merged.items()) {
        if (txt_cmp(txt_tail(item, 8), "=deleted") != 0) {
            joined = txt_join(joined, item, "; ");
        }
    }
    joined = txt_head(joined, txt_len(joined) - 2);
    const TextList pieces = txt_split(joined, "; ");
    TextList seen;
    Text deduped;
    for (const Text& piece : pieces.items()) {
        if (list_index_of(seen, piece) == -1) {
            list_append(seen, piece);
            deduped = txt_join(deduped, piece, "; ");
        }
    }
    old_cookies = txt_head(deduped, txt_len(deduped) - 2);
    return old_cookies;
}

// Cookie texts drawn from few names and values, so that names repeat, whole
// items repeat, and "=deleted", empty items, items without "=", blanks and a
// trailing ";" turn up often.
Text random_cookies(std::mt19937& random) {
    static const char* const NAMES[] = {"a", "b", " a", "sid", "flag", "", "A"};
    static const char* const VALUES[] = {"1", "2", "deleted", "DELETED", "x y", "", "=deleted"};
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> name(0, std::size(NAMES) - 1);
    std::uniform_int_distribution<int> value(0, std::size(VALUES) - 1);
    std::uniform_int_distribution<int> form(0, 9);
    std::string text;
    const int items = count(random);
    for (int i = 0; i < items; ++i) {
        if (i > 0) {
            text += form(random) < 5 ? "; " : ";";
        }
        switch (form(random)) {
            case 0:
                break;  // an empty item
            case 1:
                text += NAMES[name(random)];  // no "="
                break;
            default:
                text += std::string(NAMES[name(random)]) + "=" + VALUES[value(random)];
        }
    }
    if (form(random) == 0) {
        text += ";";
    }
    return Text(text);
}

TEST(CookieMerge, AnswersAsTheStepsReadOnRandomInputs) {
    std::mt19937 random(20261213);
    for (int round = 0; round < 5000; ++round) {
        const Text old_cookies = random_cookies(random);
        const Text new_cookies = random_cookies(random);
        Text old_fast = old_cookies;
        Text new_fast = new_cookies;
        Text old_reference = old_cookies;
        Text new_reference = new_cookies;
        const Text result = cookie_merge(old_fast, new_fast);
        reference_merge(old_reference, new_reference);
        ASSERT_EQ(old_fast.str(), old_reference.str())
            << "old '" << old_cookies.str() << "', new '" << new_cookies.str() << "'";
        ASSERT_EQ(result.str(), old_reference.str());
        ASSERT_EQ(new_fast.str(), new_reference.str());
    }
}

// Tens of thousands of cookies, new and old, many of them sharing names:
// a look-up that scanned the list for each item would take tens of seconds.
TEST(CookieMerge, ManyCookiesKeepTheirOrder) {
    constexpr int COUNT = 80000;
    std::string new_text;
    std::string old_text;
    std::string expected;
    for (int i = 0; i < COUNT; ++i) {
        const std::string number = std::to_string(i);
        new_text.append("n").append(number).append("=").append(number).append("; ");
        expected.append("n").append(number).append("=").append(number).append("; ");
    }
    for (int i = 0; i < COUNT; ++i) {
        // Every other old cookie was received again; the rest follow.
        const std::string number = std::to_string(i);
        old_text.append(i % 2 == 0 ? "n" : "o").append(number).append("=old; ");
        if (i % 2 == 1) {
            expected.append("o").append(number).append("=old; ");
        }
    }
    Text old_cookies = old_text;
    Text new_cookies = new_text;
    cookie_merge(old_cookies, new_cookies);
    expected.resize(expected.size() - 2);
    EXPECT_EQ(old_cookies.str(), expected);
}

}  // namespace
}  // namespace qn
