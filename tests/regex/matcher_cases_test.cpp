// One table of cases for RegexMatcher, run unchanged against the build's
// engine: PCRE2 on Linux, "VBScript.RegExp" (Wine's own) on Windows.
//
// Texts are written here in UTF-8 and converted to code page 936 before they
// reach the matcher; positions are byte offsets in the code page 936 form.
// Where Wine's engine departs from the behaviour the matcher relies on, the
// case says why and is not run against it.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "regex/regex_matcher.h"
#include "text/codepage.h"
#include "text/fixed_texts.h"
#include "text/text.h"

namespace qn {
namespace {

constexpr std::string_view ENGINE = QN_REGEX_ENGINE;
constexpr bool ON_WINE = ENGINE == "vbscript";

Text cp(std::string_view utf8) { return Text(utf8_to_cp936(utf8)); }

// Skips the running case on Wine's engine when it has a recorded departure.
bool skipped_on_wine(std::string_view departure) {
    if (ON_WINE && !departure.empty()) {
        std::cout << "Not run against Wine's engine: " << departure << "\n";
        return true;
    }
    return false;
}

// Wine 8's vbscript.dll loops without end on a global search once a match is
// empty; the automation class advances one character past an empty match.
constexpr std::string_view WINE_EMPTY_MATCH_LOOP =
    "Wine's engine never returns from a global search that finds an empty match";

// Wine's engine takes every Unicode space as \s, the ideographic one too.
constexpr std::string_view WINE_UNICODE_WHITE_SPACE =
    "Wine's engine reads \\s as Unicode white space, U+3000 included";

// Wine's engine clears the groups inside a repeat at each iteration, as
// ECMAScript 3 has it; the Windows engine leaves that step out and keeps
// what an earlier iteration captured.
constexpr std::string_view WINE_CLEARS_GROUPS_EACH_ITERATION =
    "Wine's engine clears a group at each iteration of the repeat around it";

// --- matching -------------------------------------------------------------

struct Found {
    std::string_view text;
    int32_t position;
    std::vector<std::string_view> groups = {};
};

struct MatchCase {
    std::string_view name;
    std::string_view pattern;
    std::string_view subject;
    std::optional<bool> case_sensitive = std::nullopt;
    bool multiline = true;
    bool global = true;
    bool created = true;
    std::vector<Found> matches = {};
    std::string_view wine_departure = {};
};

std::ostream& operator<<(std::ostream& os, const MatchCase& c) { return os << c.name; }

const MatchCase MATCH_CASES[] = {
    {.name = "literal_every_match",
     .pattern = "ab",
     .subject = "xabyab",
     .matches = {{"ab", 1}, {"ab", 4}}},
    {.name = "only_the_first_without_global",
     .pattern = "ab",
     .subject = "abab",
     .global = false,
     .matches = {{"ab", 0}}},
    {.name = "ignores_case_when_left_out",
     .pattern = "AB",
     .subject = "xab",
     .matches = {{"ab", 1}}},
    {.name = "case_sensitive",
     .pattern = "AB",
     .subject = "ab AB",
     .case_sensitive = true,
     .matches = {{"AB", 3}}},
    {.name = "lazy_quantifier_with_group",
     .pattern = "<b>(.*?)</b>",
     .subject = "<b>1</b><b>2</b>",
     .matches = {{"<b>1</b>", 0, {"1"}}, {"<b>2</b>", 8, {"2"}}}},
    {.name = "groups_in_order_of_opening",
     .pattern = "((a)(b))(c)?",
     .subject = "ab",
     .matches = {{"ab", 0, {"ab", "a", "b", ""}}}},
    {.name = "group_without_part_is_empty",
     .pattern = "(a)|(b)",
     .subject = "b",
     .matches = {{"b", 0, {"", "b"}}}},
    {.name = "reference_to_unset_group_matches_empty",
     .pattern = "(a)|\\1b",
     .subject = "b",
     .matches = {{"b", 0, {""}}}},
    {.name = "dot_never_matches_a_line_break",
     .pattern = "a.c",
     .subject = "a\nc a\rc a-c",
     .matches = {{"a-c", 8}}},
    {.name = "dollar_only_at_the_very_end_without_multiline",
     .pattern = "x$",
     .subject = "x\nx",
     .multiline = false,
     .matches = {{"x", 2}}},
    {.name = "caret_only_at_the_start_without_multiline",
     .pattern = "^\\w",
     .subject = "ab\ncd\r\nef",
     .multiline = false,
     .matches = {{"a", 0}}},
    {.name = "line_anchors_with_multiline",
     .pattern = "^\\w|\\w$",
     .subject = "ab\ncd\r\nef",
     .matches = {{"a", 0}, {"b", 1}, {"c", 3}, {"d", 4}, {"e", 7}, {"f", 8}}},
    {.name = "unicode_escape", .pattern = "\\u4E2D.", .subject = "x中文", .matches = {{"中文", 1}}},
    {.name = "wide_character_is_one_unit",
     .pattern = "^.b",
     .subject = "中b",
     .matches = {{"中b", 0}}},
    // \s is the six characters the documentation names, [ \f\n\r\t\v];
    // the ideographic space is not one of them.
    {.name = "white_space_is_the_documented_six",
     .pattern = "\\s+\\S",
     .subject = "a \t\n\v\f\r　b",
     .matches = {{" \t\n\v\f\r　", 1}},
     .wine_departure = WINE_UNICODE_WHITE_SPACE},
    {.name = "case_folding_is_ascii_only",
     .pattern = "α|a",
     .subject = "ΑA",
     .matches = {{"A", 2}}},
    {.name = "empty_match_then_one_further",
     .pattern = "a*",
     .subject = "baaac",
     .matches = {{"", 0}, {"aaa", 1}, {"", 0}, {"", 0}},
     .wine_departure = WINE_EMPTY_MATCH_LOOP},
    {.name = "empty_match_without_global",
     .pattern = "x*",
     .subject = "abc",
     .global = false,
     .matches = {{"", 0}}},
    // Positions: a byte search for the match text from FirstIndex taken as
    // a 1-based byte position.
    {.name = "position_where_text_also_begins_a_byte_earlier",
     .pattern = "a",
     .subject = "aa",
     .matches = {{"a", 0}, {"a", 0}}},
    {.name = "position_search_ignores_case_as_the_engine_does",
     .pattern = "a",
     .subject = "Aa",
     .matches = {{"A", 0}, {"a", 0}}},
    {.name = "position_search_exact_when_case_sensitive",
     .pattern = "a",
     .subject = "Aa",
     .case_sensitive = true,
     .matches = {{"a", 1}}},
    {.name = "two_byte_characters_before_the_match",
     .pattern = "b",
     .subject = "中文ab",
     .matches = {{"b", 5}}},
    {.name = "same_text_between_search_start_and_match",
     .pattern = "a",
     .subject = "中a中a",
     .matches = {{"a", 2}, {"a", 2}}},
    // FirstIndex 2 is the second byte of 中; a walk begun there would pair
    // 0xD0 0xCE and 0xC4 'a' and never see the match.
    {.name = "search_start_on_a_second_byte",
     .pattern = "a",
     .subject = "中文a",
     .matches = {{"a", 4}}},
    {.name = "second_byte_that_looks_like_ascii",
     .pattern = "@",
     .subject = "丂@",
     .matches = {{"@", 2}}},
    // --- backreferences and octal escapes: \n refers to group n only when
    // n groups precede it, else it is an octal escape (\nm, \nml alike)
    {.name = "reference_without_a_preceding_group_is_octal",
     .pattern = "a\\1",
     .subject = "a\x01",
     .matches = {{"a\x01", 0}}},
    {.name = "reference_beyond_the_groups_is_octal",
     .pattern = "(a)\\2",
     .subject = "a\x02",
     .matches = {{"a\x02", 0, {"a"}}}},
    {.name = "reference_to_a_later_group_is_octal",
     .pattern = "\\1(a)",
     .subject = "\001a",
     .matches = {{"\001a", 0, {"a"}}},
     .wine_departure = "Wine's engine reads \\1 before its group as a reference to it"},
    {.name = "two_digits_fall_back_to_one_group_and_a_digit",
     .pattern = "(a)\\10",
     .subject = "a0 aa0",
     .matches = {{"aa0", 3, {"a"}}},
     .wine_departure = "Wine's engine reads \\10 after one group as the octal escape \\10"},
    {.name = "octal_escapes_of_one_two_and_three_digits",
     .pattern = "\\7\\60\\101\\0117",
     .subject = "\0070A\t7",
     .case_sensitive = true,
     .matches = {{"\0070A\t7", 0}},
     .wine_departure = "Wine's engine reads \\0 and three more octal digits as one escape"},
    {.name = "eight_and_nine_without_groups_are_digits",
     .pattern = "\\8\\9",
     .subject = "89",
     .matches = {{"89", 0}},
     .wine_departure = "Wine's engine reads \\8 as a backslash and an 8"},
    // --- other escapes
    {.name = "control_letters",
     .pattern = "\\cJ\\cm",
     .subject = "a\n\r",
     .matches = {{"\n\r", 1}}},
    {.name = "c_without_a_letter_is_a_literal_c",
     .pattern = "\\c1",
     .subject = "\\c1 c1",
     .matches = {{"c1", 1}, {"c1", 4}},
     .wine_departure = "Wine's engine reads \\c1 as a backslash, a c and a 1"},
    {.name = "hex_escape_takes_exactly_two_digits",
     .pattern = "\\x411|\\x4g",
     .subject = "A1 x4g",
     .case_sensitive = true,
     .matches = {{"A1", 0}, {"x4g", 3}}},
    {.name = "unicode_escape_without_four_digits_is_the_letter",
     .pattern = "\\u12",
     .subject = "u12",
     .matches = {{"u12", 0}},
     .wine_departure = "Wine's engine reads \\u12 as the code unit U+0012"},
    {.name = "letters_without_meaning_are_themselves",
     .pattern = "\\q\\A\\z",
     .subject = "qaz",
     .matches = {{"qaz", 0}}},
    // --- classes
    {.name = "class_escape_at_a_range_end_makes_the_dash_literal",
     .pattern = "[\\w-.]+|[\\d-z]+",
     .subject = "!a-b.c! 9-z",
     .matches = {{"a-b.c", 1}, {"9-z", 8}}},
    {.name = "common_email_pattern",
     .pattern = "^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$",
     .subject = "john.doe-x@mail.example.com",
     .matches = {{"john.doe-x@mail.example.com", 0, {"example."}}}},
    {.name = "escapes_inside_a_class",
     .pattern = "[\\b][\\60-\\71]+[\\B\\cA]",
     .subject = "\b12B \b3\x01",
     .matches = {{"\b12B", 0}, {"\b3\x01", 5}}},
    {.name = "bracket_in_a_class_is_a_member",
     .pattern = "[[:]+",
     .subject = "a[:]",
     .matches = {{"[:", 1}}},
    {.name = "empty_class_matches_nothing_and_its_negation_anything",
     .pattern = "a[]|b[^]c",
     .subject = "a b\nc",
     .matches = {{"b\nc", 2}}},
    {.name = "closing_brackets_and_braces_outside_a_class",
     .pattern = "a]}|b{,2}|c{",
     .subject = "a]} b{,2} c{",
     .matches = {{"a]}", 0}, {"b{,2}", 4}, {"c{", 10}}},
    // --- repetition: an iteration past the minimum that takes no text fails
    {.name = "empty_iteration_after_the_minimum_fails",
     .pattern = "(a*)+b|(c*)*d",
     .subject = "aab ccd",
     .matches = {{"aab", 0, {"aa", ""}}, {"ccd", 4, {"", "cc"}}}},
    {.name = "empty_iteration_in_a_plain_group",
     .pattern = "(?:(a)|b?)+c",
     .subject = "abac",
     .matches = {{"abac", 0, {"a"}}}},
    {.name = "group_keeps_its_text_from_an_earlier_iteration",
     .pattern = "(?:(a)|b)+",
     .subject = "ab",
     .matches = {{"ab", 0, {"a"}}},
     .wine_departure = WINE_CLEARS_GROUPS_EACH_ITERATION},
    {.name = "lazy_counted_repeat",
     .pattern = "a{2,3}?",
     .subject = "aaaaa",
     .matches = {{"aa", 0}, {"aa", 1}}},
    {.name = "lookahead_groups",
     .pattern = "Windows (?=95|NT)(\\w+)|Windows (?!95|NT)",
     .subject = "Windows NT Windows 3.1",
     .matches = {{"Windows NT", 0, {"NT"}}, {"Windows ", 11, {""}}}},
    // --- patterns the automation class rejects
    {.name = "rejects_unclosed_group", .pattern = "(a", .subject = "a", .created = false},
    {.name = "rejects_unopened_group", .pattern = "a)", .subject = "a", .created = false},
    {.name = "rejects_nothing_to_repeat", .pattern = "*a", .subject = "a", .created = false},
    {.name = "rejects_reversed_range", .pattern = "[z-a]", .subject = "a", .created = false},
    {.name = "rejects_count_out_of_order", .pattern = "a{3,1}", .subject = "a", .created = false},
    {.name = "rejects_unclosed_class", .pattern = "[a", .subject = "a", .created = false},
    {.name = "rejects_trailing_backslash", .pattern = "a\\", .subject = "a", .created = false},
    {.name = "rejects_quantifier_after_quantifier",
     .pattern = "a{2}{3}",
     .subject = "aaaaaa",
     .created = false},
    {.name = "rejects_possessive_quantifier", .pattern = "a*+", .subject = "a", .created = false},
    {.name = "rejects_quantified_assertion", .pattern = "^*a", .subject = "a", .created = false},
    {.name = "rejects_quantified_lookahead",
     .pattern = "(?=a)*a",
     .subject = "a",
     .created = false,
     .wine_departure = "Wine's engine takes a quantifier after a lookahead"},
    {.name = "rejects_lookbehind", .pattern = "(?<=a)b", .subject = "ab", .created = false},
    {.name = "rejects_inline_options", .pattern = "(?i)a", .subject = "a", .created = false},
    {.name = "empty_subject", .pattern = "a", .subject = ""},
    {.name = "no_match", .pattern = "z", .subject = "abc"},
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, AnswersMatchesGroupsAndPositions) {
    const MatchCase& c = GetParam();
    if (skipped_on_wine(c.wine_departure)) {
        GTEST_SKIP();
    }
    RegexMatcher m;
    ASSERT_EQ(m.create(cp(c.pattern), cp(c.subject), c.case_sensitive, c.multiline, c.global),
              c.created);
    ASSERT_EQ(m.match_count(), static_cast<int32_t>(c.matches.size()));
    for (size_t i = 0; i < c.matches.size(); ++i) {
        const Found& f = c.matches[i];
        const int32_t index = static_cast<int32_t>(i) + 1;
        SCOPED_TRACE(testing::Message() << "match " << index);
        int32_t position = 12345;
        EXPECT_EQ(m.match_text(index, &position), cp(f.text));
        EXPECT_EQ(position, f.position);
        EXPECT_EQ(m.match_text(index), cp(f.text));
        for (size_t g = 0; g < f.groups.size(); ++g) {
            EXPECT_EQ(m.submatch_text(index, static_cast<int32_t>(g) + 1), cp(f.groups[g]))
                << "group " << g + 1;
        }
    }
    const int32_t groups =
        c.matches.empty() ? 0 : static_cast<int32_t>(c.matches.front().groups.size());
    EXPECT_EQ(m.submatch_count(), groups);
    EXPECT_EQ(m.match_text(m.match_count() + 1), Text());
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchTable, ::testing::ValuesIn(MATCH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- group positions --------------------------------------------------------

struct GroupCase {
    std::string_view name;
    std::string_view pattern;
    std::string_view subject;
    int32_t group;
    std::string_view text;
    int32_t position;
};

std::ostream& operator<<(std::ostream& os, const GroupCase& c) { return os << c.name; }

// A group has no start of its own: its text is searched for from the start
// of its match.
const GroupCase GROUP_CASES[] = {
    {"text_also_earlier_in_the_match", "b.(b)", "xbab", 1, "b", 1},
    {"empty_group_in_a_non_empty_subject", "a(x?)b", "zab", 1, "", 0},
    {"after_two_byte_characters", "中(文)", "a中文", 1, "文", 3},
    {"group_outside_the_groups", "a(b)", "ab", 2, "", 0},
    {"group_zero", "a(b)", "ab", 0, "", 0},
};

class GroupTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTable, TextAndPosition) {
    const GroupCase& c = GetParam();
    RegexMatcher m;
    ASSERT_TRUE(m.create(cp(c.pattern), cp(c.subject)));
    int32_t position = 12345;
    EXPECT_EQ(m.submatch_text(1, c.group, &position), cp(c.text));
    EXPECT_EQ(position, c.position);
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupTable, ::testing::ValuesIn(GROUP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- replacement ----------------------------------------------------------

struct ReplaceCase {
    std::string_view name;
    std::string_view pattern;
    std::string_view subject;
    std::string_view replacement;
    std::string_view expected;
    bool global = true;
    std::string_view wine_departure = {};
};

std::ostream& operator<<(std::ostream& os, const ReplaceCase& c) { return os << c.name; }

const ReplaceCase REPLACE_CASES[] = {
    {.name = "groups_swapped",
     .pattern = "(\\w+)@(\\w+)",
     .subject = "a@b c@d",
     .replacement = "$2@$1",
     .expected = "b@a d@c"},
    {.name = "match_before_after_and_dollar",
     .pattern = "b",
     .subject = "abc",
     .replacement = "[$`|$&|$'|$$]",
     .expected = "a[a|b|c|$]c"},
    {.name = "references_that_name_no_group",
     .pattern = "(a)",
     .subject = "a",
     .replacement = "$10|$01|$2|$0|$",
     .expected = "a0|a|$2|$0|$"},
    {.name = "two_digit_reference",
     .pattern = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)",
     .subject = "abcdefghij",
     .replacement = "$10$1",
     .expected = "ja"},
    {.name = "unset_group_gives_nothing",
     .pattern = "(a)|b",
     .subject = "ab",
     .replacement = "[$1]",
     .expected = "[a][]"},
    {.name = "only_the_first_without_global",
     .pattern = "a",
     .subject = "aaa",
     .replacement = "-",
     .expected = "-aa",
     .global = false},
    {.name = "ignores_case_when_left_out",
     .pattern = "A",
     .subject = "aA",
     .replacement = "-",
     .expected = "--"},
    {.name = "wide_characters",
     .pattern = "中",
     .subject = "中文中",
     .replacement = "文",
     .expected = "文文文"},
    {.name = "no_match_keeps_the_subject",
     .pattern = "z",
     .subject = "abc",
     .replacement = "-",
     .expected = "abc"},
    {.name = "rejected_pattern_gives_empty",
     .pattern = "(",
     .subject = "abc",
     .replacement = "-",
     .expected = ""},
    {.name = "empty_matches",
     .pattern = "x*",
     .subject = "ab",
     .replacement = "-",
     .expected = "-a-b-",
     .wine_departure = WINE_EMPTY_MATCH_LOOP},
};

class ReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTable, ReplacesInTheStoredSubject) {
    const ReplaceCase& c = GetParam();
    if (skipped_on_wine(c.wine_departure)) {
        GTEST_SKIP();
    }
    RegexMatcher m;
    m.create(cp(c.pattern), cp(c.subject), std::nullopt, true, c.global);
    EXPECT_EQ(m.replace(cp(c.replacement)), cp(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTable, ::testing::ValuesIn(REPLACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the matcher's own rules ------------------------------------------------

TEST(RegexMatcher, QuestionsBeforeCreate) {
    const RegexMatcher m;
    EXPECT_EQ(m.pattern(), Text());
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.submatch_count(), 0);
    EXPECT_EQ(m.replace("x"), Text());
    EXPECT_EQ(m.submatch_text(1, 1), Text());
    // The subject starts as the integer 0, read back as "0": the empty text
    // is found at its start.
    int32_t position = 12345;
    EXPECT_EQ(m.match_text(1, &position), Text());
    EXPECT_EQ(position, 0);
}

TEST(RegexMatcher, OptionDefaultsIgnoreCaseMultilineGlobal) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("^a", "A\na"));
    EXPECT_EQ(m.match_count(), 2);
}

TEST(RegexMatcher, EmptySubjectMatchesNothing) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("a", ""));
    EXPECT_EQ(m.match_count(), 0);
    int32_t position = 12345;
    EXPECT_EQ(m.match_text(1, &position), Text());
    EXPECT_EQ(position, -2);
    EXPECT_EQ(m.replace("x"), Text());
}

TEST(RegexMatcher, RejectedPatternKeepsThePatternWritten) {
    RegexMatcher m;
    EXPECT_FALSE(m.create("(a", "a"));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.submatch_count(), 0);
    EXPECT_EQ(m.pattern(), Text("(a"));
}

TEST(RegexMatcher, EachCreateReplacesTheLast) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("a", "aa"));
    ASSERT_EQ(m.match_count(), 2);
    EXPECT_FALSE(m.create("(", "aa"));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.match_text(1), Text());
    ASSERT_TRUE(m.create("b(c)", "abcbc", true));
    EXPECT_EQ(m.pattern(), Text("b(c)"));
    EXPECT_EQ(m.match_count(), 2);
    EXPECT_EQ(m.submatch_count(), 1);
    int32_t position = 0;
    EXPECT_EQ(m.match_text(2, &position), Text("bc"));
    EXPECT_EQ(position, 3);
}

TEST(RegexMatcher, IndexesOutsideTheMatchesGiveEmptyText) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("a", "xa"));
    for (const int32_t index : {0, 2, -1, INT32_MIN, INT32_MAX}) {
        int32_t position = 12345;
        EXPECT_EQ(m.match_text(index, &position), Text()) << index;
        EXPECT_EQ(position, 0) << index;
        EXPECT_EQ(m.submatch_text(index, 1), Text()) << index;
    }
}

TEST(RegexMatcher, QuoteMarkerKeptUnlessExpanded) {
    const Text token(texts::QUOTE_TOKEN);
    RegexMatcher m;
    ASSERT_TRUE(m.create(txt_join("a", token), txt_join("a\" a", token)));
    EXPECT_EQ(m.pattern(), txt_join("a", token));
    ASSERT_EQ(m.match_count(), 1);
    EXPECT_EQ(m.match_text(1), txt_join("a", token));

    ASSERT_TRUE(
        m.create(txt_join("a", token, "b", token), "a\"b\" a", std::nullopt, true, true, true));
    EXPECT_EQ(m.pattern(), Text("a\"b\""));
    EXPECT_EQ(m.match_text(1), Text("a\"b\""));
}

TEST(RegexMatcher, ReplaceLeavesSubjectAndMatches) {
    RegexMatcher m;
    ASSERT_TRUE(m.create(cp("文"), cp("中文字")));
    EXPECT_EQ(m.replace("1"), cp("中1字"));
    EXPECT_EQ(m.replace("22"), cp("中22字"));
    EXPECT_EQ(m.match_count(), 1);
    int32_t position = 0;
    EXPECT_EQ(m.match_text(1, &position), cp("文"));
    EXPECT_EQ(position, 2);
}

TEST(RegexMatcher, CopySharesTheOutcomeAndKeepsItsOwn) {
    RegexMatcher m;
    ASSERT_TRUE(m.create("(b)", "abab"));
    RegexMatcher copy(m);
    EXPECT_EQ(copy.match_count(), 2);
    int32_t position = 0;
    EXPECT_EQ(copy.submatch_text(2, 1, &position), Text("b"));
    EXPECT_EQ(position, 3);

    ASSERT_TRUE(m.create("x", "xyz"));
    EXPECT_EQ(copy.match_count(), 2);
    EXPECT_EQ(copy.pattern(), Text("(b)"));
    EXPECT_EQ(copy.replace("-"), Text("a-a-"));

    copy = m;
    EXPECT_EQ(copy.pattern(), Text("x"));
    EXPECT_EQ(copy.match_count(), 1);
    EXPECT_EQ(copy.replace("-"), Text("-yz"));
}

// The loader asks for each match twice in a row; the second answer comes
// from the first. Other questions in between, a position asked for, a new
// create or a copy must not give a stale answer.
TEST(RegexMatcher, RepeatedQuestionsAnswerTheSameAfterOthersInBetween) {
    RegexMatcher m;
    // Bytes: 中 0-1, 文 2-3, a 4, 字 5-6, 文 7-8, b 9.
    ASSERT_TRUE(m.create(cp("文(.)"), cp("中文a字文b")));
    EXPECT_EQ(m.match_text(1), cp("文a"));
    EXPECT_EQ(m.match_text(1), cp("文a"));
    EXPECT_EQ(m.match_text(2), cp("文b"));
    EXPECT_EQ(m.submatch_text(1, 1), Text("a"));
    EXPECT_EQ(m.match_text(2), cp("文b"));
    EXPECT_EQ(m.match_text(1), cp("文a"));
    EXPECT_EQ(m.match_text(3), Text());
    EXPECT_EQ(m.match_text(3), Text());
    EXPECT_EQ(m.match_text(1), cp("文a"));

    // Positions count bytes, two per Chinese character before the match.
    int32_t position = -1;
    EXPECT_EQ(m.match_text(1, &position), cp("文a"));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(m.match_text(2, &position), cp("文b"));
    EXPECT_EQ(position, 7);
    EXPECT_EQ(m.submatch_text(2, 1, &position), Text("b"));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(m.match_text(2), cp("文b"));

    const RegexMatcher copy(m);
    EXPECT_EQ(copy.match_text(2), cp("文b"));
    EXPECT_EQ(copy.match_text(1), cp("文a"));

    // A new create answers for its own matches at once.
    EXPECT_EQ(m.match_text(1), cp("文a"));
    ASSERT_TRUE(m.create(cp("文(.)"), cp("文z")));
    EXPECT_EQ(m.match_text(1), cp("文z"));
    EXPECT_EQ(m.match_text(1), cp("文z"));
    EXPECT_FALSE(m.create("(", cp("文z")));
    EXPECT_EQ(m.match_text(1), Text());
    EXPECT_EQ(copy.match_text(1), cp("文a"));
}

// --- the loader's pattern over a listing page --------------------------------

// A listing page as the forum serves it (code page 936), with the anchors the
// pattern must find and the ones it must not.
constexpr std::string_view LISTING_PAGE =
    R"html(<html><head><meta charset="gbk"><title>卡饭论坛 - 软件</title></head>
<body><div class="nav"><a href="forum.php">论坛首页</a> &rsaquo; <a href="forum-37-1.html">软件区</a></div>
<table>
<tr><td><a href="member.php?mod=logging" onclick="showWindow('login', this.href)" class="xi2"><strong>登录</strong></a></td></tr>
<tr><th><a href="thread-1-1-1.html" onclick="atarget(this)" class="s xst">显示置顶</a></th></tr>
<tr><th><a href="thread-2001-1-1.html" onclick="atarget(this)" class="s xst">【分享】一款好用的软件</a></th><td>作者：小明</td></tr>
<tr><th><A HREF="thread-2002-1-1.html" ONCLICK="atarget(this)" CLASS="s xst">大写的标签 Upper</A></th></tr>
<tr><th><a href="thread-2003-1-1.html" onclick="atarget(this)" class="s xst"><font color="#FF0000">红色标题</font></a></th></tr>
<tr><th><a href="thread-2004-1-1.html" class="s xst">没有 onclick 的链接</a></th></tr>
<tr><th><a href="thread-2005-1-1.html" onclick="atarget(this)"
 class="s xst">跨行的链接</a></th></tr>
<tr><th><a href="space-uid-7.html">用户</a> <a href="thread-2006-1-1.html" onclick="atarget(this)" class="s xst">同一行</a></th></tr>
<tr><th><a href="http://bbs.example.cn/thread-2007-1-1.html" onclick="atarget(this)" class="s xst">绝对链接 丂@</a></th></tr>
</table></body></html>
)html";

struct Anchor {
    std::string_view text;
    std::string_view link;
};

const Anchor THREAD_ANCHORS[] = {
    {R"html(<a href="member.php?mod=logging" onclick="showWindow('login', this.href)" class="xi2"><strong>登录</strong></a>)html",
     "member.php?mod=logging"},
    {R"html(<a href="thread-1-1-1.html" onclick="atarget(this)" class="s xst">显示置顶</a>)html",
     "thread-1-1-1.html"},
    {R"html(<a href="thread-2001-1-1.html" onclick="atarget(this)" class="s xst">【分享】一款好用的软件</a>)html",
     "thread-2001-1-1.html"},
    {R"html(<A HREF="thread-2002-1-1.html" ONCLICK="atarget(this)" CLASS="s xst">大写的标签 Upper</A>)html",
     "thread-2002-1-1.html"},
    {R"html(<a href="thread-2003-1-1.html" onclick="atarget(this)" class="s xst"><font color="#FF0000">红色标题</font></a>)html",
     "thread-2003-1-1.html"},
    // The lazy group runs on to the next onclick on the same line.
    {R"html(<a href="space-uid-7.html">用户</a> <a href="thread-2006-1-1.html" onclick="atarget(this)" class="s xst">同一行</a>)html",
     R"html(space-uid-7.html">用户</a> <a href="thread-2006-1-1.html)html"},
    {R"html(<a href="http://bbs.example.cn/thread-2007-1-1.html" onclick="atarget(this)" class="s xst">绝对链接 丂@</a>)html",
     "http://bbs.example.cn/thread-2007-1-1.html"},
};

TEST(ThreadPattern, FindsTheThreadAnchorsOfAListingPage) {
    const Text page = cp(LISTING_PAGE);
    RegexMatcher m;
    ASSERT_TRUE(m.create(texts::THREAD_PATTERN, page, false, false, true, true));
    ASSERT_EQ(m.match_count(), static_cast<int32_t>(std::size(THREAD_ANCHORS)));
    EXPECT_EQ(m.submatch_count(), 1);
    for (size_t i = 0; i < std::size(THREAD_ANCHORS); ++i) {
        const int32_t index = static_cast<int32_t>(i) + 1;
        const Text anchor = cp(THREAD_ANCHORS[i].text);
        SCOPED_TRACE(testing::Message() << "anchor " << index);
        int32_t position = 0;
        EXPECT_EQ(m.match_text(index, &position), anchor);
        EXPECT_EQ(position, static_cast<int32_t>(page.view().find(anchor.view())));
        EXPECT_EQ(m.submatch_text(index, 1), cp(THREAD_ANCHORS[i].link));
    }
}

// --- repeated groups over long subjects ----------------------------------------

// A repeated group needs engine memory for every iteration; over a long
// subject that is a matter of the engine's resources, never a reason to
// fail. Each subject is a head, a unit repeated to the size and a tail;
// the pattern matches it whole, and its groups hold what the last
// iteration took.
struct LongCase {
    std::string_view name;
    std::string_view pattern;
    std::string_view head;
    std::string_view unit;
    std::string_view tail;
    std::vector<std::string_view> last_groups;  // "*" for the repeated text
    std::string_view wine_departure = {};
};

std::ostream& operator<<(std::ostream& os, const LongCase& c) { return os << c.name; }

const LongCase LONG_CASES[] = {
    {"alternatives", "(a|b)+", "", "ab", "", {"b"}},
    {"table_cell", "<td>((?:[^<]|<(?!/td>))*)</td>", "<td>", "x<y", "</td>", {"*"}},
    {"nested_groups", "((a|b)c?)+", "", "acb", "", {"b", "b"}},
    {"alternatives_with_groups",
     "(?:(a)|(b))+",
     "",
     "ab",
     "",
     {"a", "b"},
     WINE_CLEARS_GROUPS_EACH_ITERATION},
    {"group_that_can_be_empty", "(a*)+b", "", "a", "b", {"*"}},
};

class LongSubjects : public ::testing::TestWithParam<std::tuple<LongCase, size_t>> {};

TEST_P(LongSubjects, MatchWhole) {
    const auto& [c, size] = GetParam();
    if (skipped_on_wine(c.wine_departure)) {
        GTEST_SKIP();
    }
    std::string repeated;
    while (repeated.size() < size) {
        repeated += c.unit;
    }
    const Text subject(std::string(c.head) + repeated + std::string(c.tail));
    RegexMatcher m;
    ASSERT_TRUE(m.create(Text(c.pattern), subject, true));
    ASSERT_EQ(m.match_count(), 1);
    int32_t position = -1;
    EXPECT_TRUE(m.match_text(1, &position) == subject);
    EXPECT_EQ(position, 0);
    for (size_t g = 0; g < c.last_groups.size(); ++g) {
        const Text expected = c.last_groups[g] == "*" ? Text(repeated) : Text(c.last_groups[g]);
        EXPECT_TRUE(m.submatch_text(1, static_cast<int32_t>(g) + 1) == expected)
            << "group " << g + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongSubjects,
                         ::testing::Combine(::testing::ValuesIn(LONG_CASES),
                                            ::testing::Values(100 * 1000, 1024 * 1024)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// --- bounded work -----------------------------------------------------------

// One line of 1 MiB on which every anchor start can extend its lazy groups
// to every later quote and never finds "</a>".
TEST(ThreadPattern, BacktrackingPageEndsAsFailedCreate) {
    if (skipped_on_wine("Wine's engine bounds no work: a 4 KiB page of this kind takes it about "
                        "45 s, and 16 KiB more than two minutes")) {
        GTEST_SKIP();
    }
    std::string page = "<a href=\"";
    while (page.size() < 1024 * 1024) {
        page += "x\" onclick=\"x\" class=\"x\">x";
    }
    RegexMatcher m;
    EXPECT_FALSE(m.create(texts::THREAD_PATTERN, page, false, false, true, true));
    EXPECT_EQ(m.match_count(), 0);
}

}  // namespace
}  // namespace qn
