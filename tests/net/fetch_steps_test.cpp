// http_fetch against a layer that records every call, for what cannot be
// seen on the wire: the arguments and flags given to the layer, the order
// in which handles are opened and closed (null ones included), the read
// loop and the header query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/http_fetch.h"

namespace qn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Quotes the text so that an empty string prints as "" and a null pointer prints as the bare word
// null, which lets the expected call lines tell the two apart, as in proxy=null against bypass="".
std::string text_or_null(const char* text) {
    return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

// Always prints eight upper-case hex digits, so 0x4010 becomes "0x00004010" and the expected flags
// in the tables compare exactly with the recorded open_request and query lines.
std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

// A read the layer answers: the bytes it delivers and whether it succeeds.
struct Block {
    std::string bytes;
    bool ok = true;
};

// Each override appends one line describing its arguments to calls and answers from the public
// behaviour fields, so a test sets those fields before calling http_fetch and reads calls and the
// sent_* fields afterwards.
class RecordingLayer final : public inet::Layer {
public:
    // Behaviour.
    bool fail_open = false;
    // Each fail_* switch makes one step fail: open, connect and open_request then return a null
    // handle, send_request returns false, and the header query returns failed.
    bool fail_connect = false;
    bool fail_request = false;
    bool fail_send = false;
    bool fail_query = false;
    std::deque<Block> blocks;  // after these, reads deliver 0 bytes
    // Includes the terminating blank line; query_info hands back this exact text, so a test that
    // changes it also changes what returned_headers should hold.
    std::string response_headers = "HTTP/1.1 200 OK\r\n\r\n";
    std::optional<uint32_t> announced_length;  // the Content-Length the layer reports
    bool out_of_time = false;                  // the request used up its total time

    // What happened.
    std::vector<std::string> calls;
    std::string sent_headers;
    std::string sent_body;
    // Not written by send_request in this file; body_pointer_was_null and sent_body carry what the
    // body checks use.
    const void* sent_body_pointer = nullptr;
    // Starts true and is set on every send, so a fetch that never reaches send_request still reads
    // as a null body.
    bool body_pointer_was_null = true;
    // Only the header queries add to this list; the Content-Length query returns before the push,
    // so its size is never recorded here.
    std::vector<uint32_t> query_lengths;

    inet::Handle open(const char* agent, uint32_t access_type, const char* proxy,
                      const char* proxy_bypass, uint32_t flags) override {
        calls.push_back("open agent=" + text_or_null(agent) +
                        " access=" + std::to_string(access_type) + " proxy=" + text_or_null(proxy) +
                        " bypass=" + text_or_null(proxy_bypass) +
                        " flags=" + std::to_string(flags));
        // Handles are the small numbers 1, 2 and 3 cast to pointers; they are only compared and
        // named, never followed.
        return fail_open ? nullptr : handle(1);
    }
    inet::Handle connect(inet::Handle internet, const char* host, uint16_t port, const char* user,
                         const char* password, uint32_t service, uint32_t flags,
                         uintptr_t context) override {
        calls.push_back("connect " + name(internet) + " host=" + text_or_null(host) +
                        " port=" + std::to_string(port) + " user=" + text_or_null(user) +
                        " password=" + text_or_null(password) +
                        " service=" + std::to_string(service) + " flags=" + std::to_string(flags) +
                        " context=" + std::to_string(context));
        return fail_connect ? nullptr : handle(2);
    }
    inet::Handle open_request(inet::Handle connection, const char* verb, const char* object,
                              const char* version, const char* referrer, const char** accept_types,
                              uint32_t flags, uintptr_t context) override {
        calls.push_back("open_request " + name(connection) + " verb=" + text_or_null(verb) +
                        " object=" + text_or_null(object) + " version=" + text_or_null(version) +
                        " referrer=" + text_or_null(referrer) +
                        " accept=" + (accept_types == nullptr ? "null" : "list") +
                        " flags=" + hex(flags) + " context=" + std::to_string(context));
        return fail_request ? nullptr : handle(3);
    }
    bool send_request(inet::Handle request, const char* headers, uint32_t headers_length,
                      const void* body, uint32_t body_length) override {
        calls.push_back("send " + name(request) + " length=" + std::to_string(headers_length) +
                        " body_length=" + std::to_string(body_length));
        // Copies exactly headers_length bytes, so the block is checked by its length and not by a
        // terminating zero.
        sent_headers.assign(headers == nullptr ? "" : headers, headers_length);
        body_pointer_was_null = body == nullptr;
        // The body is taken by length, so zero bytes inside it survive, as
        // BytesWithZerosAreSentWhole checks.
        sent_body.assign(body == nullptr ? "" : static_cast<const char*>(body), body_length);
        return !fail_send;
    }
    bool read(inet::Handle request, void* buffer, uint32_t size, uint32_t* bytes_read) override {
        *bytes_read = 0;
        calls.push_back("read " + name(request) + " size=" + std::to_string(size));
        // With no blocks left the read succeeds with 0 bytes, the normal end of a body for the
        // loop under test.
        if (blocks.empty()) {
            return true;
        }
        // Copied out before pop_front, which destroys the front element.
        const Block block = blocks.front();
        blocks.pop_front();
        std::memcpy(buffer, block.bytes.data(), block.bytes.size());
        *bytes_read = block.ok ? static_cast<uint32_t>(block.bytes.size()) : 0;
        return block.ok;
    }
    inet::QueryStatus query_info(inet::Handle request, uint32_t info_level, void* buffer,
                                 uint32_t* length, uint32_t* index) override {
        calls.push_back("query " + name(request) + " level=" + hex(info_level) +
                        " length=" + std::to_string(*length) +
                        " index=" + (index == nullptr ? "null" : "given"));
        // The Content-Length query is told apart by its exact level, 0x20000005 in the call lines,
        // and never touches query_lengths or fail_query.
        if (info_level == (inet::QUERY_CONTENT_LENGTH | inet::QUERY_FLAG_NUMBER)) {
            // Fails when no length was set or when the room offered is under the 4 bytes of a
            // uint32_t.
            if (!announced_length || *length < 4) {
                return inet::QueryStatus::failed;
            }
            std::memcpy(buffer, &*announced_length, 4);
            return inet::QueryStatus::ok;
        }
        query_lengths.push_back(*length);
        if (fail_query) {
            return inet::QueryStatus::failed;
        }
        // The size needed counts the terminating zero: the default 19-character header text needs
        // 20, and on success *length is set back to 19.
        const auto needed = static_cast<uint32_t>(response_headers.size() + 1);
        if (*length < needed) {
            *length = needed;
            // Reports the size needed, so a fetch that offered 5000 bytes for a longer block can
            // ask again with at least that much.
            return inet::QueryStatus::buffer_too_small;
        }
        std::memcpy(buffer, response_headers.c_str(), needed);
        *length = needed - 1;
        return inet::QueryStatus::ok;
    }
    bool close(inet::Handle handle) override {
        calls.push_back("close " + name(handle));
        // Every close is recorded, a null one included, but a close of null reports failure.
        return handle != nullptr;
    }
    bool timed_out(inet::Handle) override { return out_of_time; }

    // The handles this layer gives out: 1 internet, 2 connection, 3 request.
    static inet::Handle handle(uintptr_t id) { return reinterpret_cast<inet::Handle>(id); }
    // Maps a handle back to the word used in the call lines; 0 is the null a failed step returned.
    static std::string name(inet::Handle handle) {
        switch (reinterpret_cast<uintptr_t>(handle)) {
            case 0:
                return "null";
            case 1:
                return "internet";
            case 2:
                return "connection";
            case 3:
                return "request";
            default:
                return "unknown";
        }
    }
};

// The agent given to open when the extra headers hold no User-Agent line.
constexpr const char* AGENT = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* LISTING = "http://bbs.example.cn/forum-37-1.html";
// The block sent for LISTING with no extra headers and no cookies: the default Accept, a Referer
// equal to the URL itself, then Accept-Language and Content-Type, joined by CRLF with none after
// the last line.
const std::string MAIN_ROAD_BLOCK =
    "Accept: */*\r\nReferer: http://bbs.example.cn/forum-37-1.html\r\n"
    "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

TEST(FetchSteps, MainRoadCallsInOrder) {
    RecordingLayer layer;
    // Two blocks followed by an empty deque give three reads: "<html>", "</html>", then a read of
    // 0 bytes that ends the loop.
    layer.blocks = {{"<html>"}, {"</html>"}};
    layer.response_headers = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    HttpFetchArgs args;
    const Bytes body = http_fetch(layer, LISTING, args);

    EXPECT_EQ(body.view(), "<html></html>");
    EXPECT_THAT(
        layer.calls,
        ElementsAre(
            std::string("open agent=\"") + AGENT + "\" access=1 proxy=null bypass=null flags=0",
            "connect internet host=\"bbs.example.cn\" port=80 user=null password=null service=3 "
            "flags=0 context=0",
            // RELOAD | NEED_FILE | IGNORE_REDIRECT_TO_HTTPS
            "open_request connection verb=\"GET\" object=\"/forum-37-1.html\" "
            "version=\"HTTP/1.1\" referrer=null accept=null flags=0x80004010 context=0",
            "send request length=" + std::to_string(MAIN_ROAD_BLOCK.size()) + " body_length=0",
            "read request size=1024",
            // Once bytes have come, the announced length: a hint for the
            // body's room.
            "query request level=0x20000005 length=4 index=null", "read request size=1024",
            "read request size=1024", "query request level=0x00000016 length=5000 index=null",
            "close request", "close connection", "close internet"));
    // The Referer goes out as a header line, while the referrer argument of open_request stays
    // null.
    EXPECT_EQ(layer.sent_headers, MAIN_ROAD_BLOCK);
    // GET hands over a valid pointer to an empty body.
    EXPECT_FALSE(layer.body_pointer_was_null);
    // With no Set-Cookie line the returned headers equal the layer's text byte for byte.
    EXPECT_EQ(args.returned_headers.str(), layer.response_headers);
    EXPECT_EQ(args.returned_cookies.str(), "");
}

// One row of the flag table: the URL, whether cookies are present, whether redirects are off and
// which proxy to use, against the port expected in connect and the flags expected in open_request.
struct FlagCase {
    const char* name;
    const char* url;
    bool cookies_present;
    bool no_redirect;
    const char* proxy;
    uint16_t port;
    uint32_t flags;
};

// Runs OpenConnectAndRequestArguments once for every FlagCase row in Table.
class FetchFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FetchFlags, OpenConnectAndRequestArguments) {
    const FlagCase& c = GetParam();
    RecordingLayer layer;
    HttpFetchArgs args;
    if (c.cookies_present) {
        // Present but empty is enough to change the flags: compare the cookies_present row with
        // plain.
        args.cookies = Text();
    }
    args.no_redirect = c.no_redirect;
    args.proxy = c.proxy;
    http_fetch(layer, c.url, args);
    // Needs the open, connect and open_request calls, in that order, which calls[1] and calls[2]
    // index.
    ASSERT_GE(layer.calls.size(), 3u);
    // The spaces around the number keep port 80 from matching inside a longer number such as 8080.
    EXPECT_THAT(layer.calls[1], HasSubstr(" port=" + std::to_string(c.port) + " "));
    EXPECT_THAT(layer.calls[2], HasSubstr(" flags=" + hex(c.flags) + " "));
}

// Builds the expected open call for the default agent followed by the given argument text.
std::string open_call(const char* tail) {
    return std::string("open agent=\"") + AGENT + "\" " + tail;
}

// Against plain, 0x80004010: cookies add 0x00080000, no_redirect adds 0x00200000, and https,
// matched in any case, clears 0x00004010 down to 0x10 and adds 0x00800000; the sums give
// 0x80A80010 for the combined row, and a proxy leaves the flags alone.
INSTANTIATE_TEST_SUITE_P(
    Table, FetchFlags,
    ::testing::Values(
        FlagCase{"plain", "http://h.example/", false, false, "", 80, 0x80004010u},
        FlagCase{"cookies_present", "http://h.example/", true, false, "", 80, 0x80084010u},
        FlagCase{"no_redirect", "http://h.example/", false, true, "", 80, 0x80204010u},
        FlagCase{"https_capitals", "HTTPS://h.example/", false, false, "", 443, 0x80800010u},
        FlagCase{"https_port_cookies_no_redirect", "https://h.example:8443/", true, true, "", 8443,
                 0x80A80010u},
        FlagCase{"http_proxy", "http://h.example/", false, false, "127.0.0.1:3128", 80,
                 0x80004010u},
        FlagCase{"https_proxy", "Https://h.example/", false, false, "127.0.0.1:3128", 443,
                 0x80800010u}),
    [](const auto& info) { return std::string(info.param.name); });

// With a proxy, access turns from 1 to 3 and bypass from null to an empty string; the proxy text
// itself depends on the scheme.
TEST(FetchFlags, ProxyMeaningPerScheme) {
    const struct {
        const char* url;
        const char* proxy;
        std::string open;
    } cases[] = {
        {"http://h.example/", "", open_call("access=1 proxy=null bypass=null flags=0")},
        // Plain HTTP: the proxy serves http only.
        {"http://h.example/", "127.0.0.1:3128",
         open_call("access=3 proxy=\"http=127.0.0.1:3128\" bypass=\"\" flags=0")},
        // HTTPS in any case: the bare proxy.
        {"HTTPS://h.example/", "127.0.0.1:3128",
         open_call("access=3 proxy=\"127.0.0.1:3128\" bypass=\"\" flags=0")},
    };
    for (const auto& c : cases) {
        RecordingLayer layer;
        HttpFetchArgs args;
        args.proxy = c.proxy;
        http_fetch(layer, c.url, args);
        ASSERT_FALSE(layer.calls.empty());
        EXPECT_EQ(layer.calls[0], c.open) << c.url;
    }
}

// extra_headers is what the caller passes; agent is the text that open should then receive.
struct AgentCase {
    const char* extra_headers;
    const char* agent;
};

// Runs AgentGivenToOpenAndLineStillSent once for every AgentCase row in Table.
class FetchUserAgent : public ::testing::TestWithParam<AgentCase> {};

TEST_P(FetchUserAgent, AgentGivenToOpenAndLineStillSent) {
    RecordingLayer layer;
    HttpFetchArgs args;
    args.extra_headers = GetParam().extra_headers;
    http_fetch(layer, "http://h.example/", args);
    ASSERT_FALSE(layer.calls.empty());
    EXPECT_THAT(layer.calls[0], HasSubstr(std::string("agent=\"") + GetParam().agent + "\""));
    // A non-empty extra text must open the sent block, so a User-Agent line found there is still
    // sent as well as given to open.
    if (*GetParam().extra_headers != '\0') {
        // rfind with position 0 only looks for a match at the very start, so 0 means the block
        // begins with the caller's text.
        EXPECT_EQ(layer.sent_headers.rfind(GetParam().extra_headers, 0), 0u);
    }
}

// In the last row there is a User-Agent line, so the value is taken as everything after the first
// colon of the whole text, "1\r\nUSER-AGENT: Z".
INSTANTIATE_TEST_SUITE_P(
    Table, FetchUserAgent,
    ::testing::Values(AgentCase{"", AGENT},
                      // Found ignoring case, not extracted: the text after the
                      // first colon of the whole header text.
                      AgentCase{"user-agent: X", "X"}, AgentCase{"User-Agent: A\r\nX-Test: b", "A"},
                      AgentCase{"X-Test: b\r\nUser-Agent:  Two Words  \r\nX-More: c", "Two Words"},
                      AgentCase{"X-Other: 1\r\nUSER-AGENT: Z", "1\r\nUSER-AGENT: Z"}));

// Missing lines are added in a fixed order, Accept, Referer, Accept-Language, Content-Type and
// then Cookie, each after a CRLF.
TEST(FetchSteps, HeaderBlockAppendsOnlyWhatIsMissing) {
    const struct {
        const char* extra;
        std::optional<Text> cookies;
        const char* block;
    } cases[] = {
        {"Accept: text/html", std::nullopt,
         "Accept: text/html\r\nReferer: http://h.example/\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded"},
        // Searches are case-respecting substring searches anywhere.
        {"accept: a\r\nX-Referer: r\r\nContent-Type: text/plain", std::nullopt,
         "accept: a\r\nX-Referer: r\r\nContent-Type: text/plain\r\nAccept: */*\r\n"
         "Accept-Language: zh-cn"},
        {"", Text("s=1; t=2"),
         "Accept: */*\r\nReferer: http://h.example/\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nCookie: s=1; t=2"},
        // Present but empty: no Cookie line.
        {"", Text(),
         "Accept: */*\r\nReferer: http://h.example/\r\nAccept-Language: zh-cn\r\n"
         "Content-Type: application/x-www-form-urlencoded"},
    };
    for (const auto& c : cases) {
        RecordingLayer layer;
        HttpFetchArgs args;
        args.extra_headers = c.extra;
        args.cookies = c.cookies;
        http_fetch(layer, "http://h.example/", args);
        EXPECT_EQ(layer.sent_headers, c.block) << c.extra;
        // The block is built as a new string; the caller's extra_headers text keeps its value.
        EXPECT_EQ(args.extra_headers.str(), c.extra) << "the caller's text is left alone";
    }
}

// Method 1 gives POST, 2 gives HEAD and any other value, 0, 7 or -1, gives GET. post_bytes wins
// over post_text when both are set, and a GET sends no body either way.
TEST(FetchSteps, BodyPerMethod) {
    const struct {
        int32_t method;
        const char* text;
        const char* bytes;
        const char* verb;
        const char* sent;
        // True only where a POST or HEAD has neither text nor bytes; the layer then receives a
        // null body pointer.
        bool null_pointer;
    } cases[] = {
        {7, "a=1", "", "GET", "", false},      {-1, "", "zz", "GET", "", false},
        {0, "a=1", "zz", "GET", "", false},    {1, "a=1", "", "POST", "a=1", false},
        {1, "a=1", "zz", "POST", "zz", false}, {1, "", "", "POST", "", true},
        {2, "q=1", "", "HEAD", "q=1", false},  {2, "", "", "HEAD", "", true},
    };
    for (const auto& c : cases) {
        RecordingLayer layer;
        HttpFetchArgs args;
        args.method = c.method;
        args.post_text = c.text;
        // Built with an explicit length, so an empty bytes string yields empty Bytes and the bytes
        // text wins only when non-empty.
        args.post_bytes = Bytes(std::string_view(c.bytes));
        http_fetch(layer, "http://h.example/", args);
        ASSERT_GE(layer.calls.size(), 3u);
        EXPECT_THAT(layer.calls[2], HasSubstr(std::string("verb=\"") + c.verb + "\""));
        EXPECT_EQ(layer.sent_body, c.sent) << c.method;
        EXPECT_EQ(layer.body_pointer_was_null, c.null_pointer) << c.method;
        EXPECT_EQ(args.post_bytes.view(), c.bytes) << "the caller's bytes are left alone";
    }
}

TEST(FetchSteps, BytesWithZerosAreSentWhole) {
    RecordingLayer layer;
    HttpFetchArgs args;
    args.method = 1;
    args.post_bytes = Bytes(std::string_view("a\0b\0", 4));
    http_fetch(layer, "http://h.example/", args);
    EXPECT_EQ(layer.sent_body, std::string("a\0b\0", 4));
}

// A read that fills all 1024 bytes does not end the loop; only a count of 0 does, so the block
// after the empty one is left unread.
TEST(FetchSteps, ReadLoopEndsAtTheFirstZeroCount) {
    RecordingLayer layer;
    const std::string full(1024, 'x');
    // The third block holds a zero byte, which must reach the body, as the expected value built
    // with an explicit length shows.
    layer.blocks = {{full}, {"y"}, {std::string("\0z", 2)}, {""}, {"never read"}};
    HttpFetchArgs args;
    const Bytes body = http_fetch(layer, "http://h.example/", args);
    EXPECT_EQ(body.view(), full + "y" + std::string("\0z", 2));
    // The one block left is "never read", proof that the loop stopped at the empty block.
    EXPECT_EQ(layer.blocks.size(), 1u);
}

// The announced length only sizes the body's room: the body is what the
// reads deliver, and the returned body keeps no large unused room, whatever
// a server announced (a lie, or the length of a HEAD's resource).
TEST(FetchSteps, AnnouncedLengthIsOnlyAHint) {
    const std::string tail(1024, 'a');
    // Covers no length, zero, shorter and longer than the body, and the largest uint32_t; each
    // time the body is the 1034 bytes read and its capacity stays under 1 MiB.
    for (const std::optional<uint32_t> announced :
         {std::optional<uint32_t>(), std::optional<uint32_t>(0u), std::optional<uint32_t>(3u),
          std::optional<uint32_t>(5000u), std::optional<uint32_t>(1000000000u),
          std::optional<uint32_t>(0xFFFFFFFFu)}) {
        RecordingLayer layer;
        layer.announced_length = announced;
        layer.blocks = {{"0123456789"}, {tail}};
        HttpFetchArgs args;
        const Bytes body = http_fetch(layer, "http://h.example/", args);
        EXPECT_EQ(body.view(), "0123456789" + tail);
        EXPECT_LT(body.capacity(), size_t{1} << 20) << announced.value_or(0);
    }
    // No body (a HEAD, a 304): the length is not even asked.
    RecordingLayer layer;
    // The length is set to a large value so that a query, had one been made, would show up; with
    // no blocks the first read gives 0 bytes.
    layer.announced_length = 900000000u;
    HttpFetchArgs args;
    args.method = 2;
    // A capacity equal to that of a default-made Bytes means no room was reserved.
    EXPECT_EQ(http_fetch(layer, "http://h.example/", args).capacity(), Bytes().capacity());
    for (const std::string& call : layer.calls) {
        EXPECT_EQ(call.find("level=0x20000005"), std::string::npos) << call;
    }
}

TEST(FetchSteps, FailedReadEndsTheBodyWithWhatArrived) {
    RecordingLayer layer;
    // "lost" is copied into the buffer but counted as 0 bytes with failure, so the loop stops with
    // "part" and "never read" stays in the deque.
    layer.blocks = {{"part"}, {"lost", false}, {"never read"}};
    HttpFetchArgs args;
    EXPECT_EQ(http_fetch(layer, "http://h.example/", args).view(), "part");
}

// A failed step closes the handle it just got, null included, and then each one opened before it,
// newest first; the fetch returns empty and leaves every caller field as it was.
TEST(FetchSteps, NullHandlesCloseWhatWasOpenedAndLeaveTheOutFields) {
    const struct {
        void (*configure)(RecordingLayer&);
        std::vector<std::string> tail;
    } cases[] = {
        {[](RecordingLayer& l) { l.fail_open = true; }, {"close null"}},
        {[](RecordingLayer& l) { l.fail_connect = true; }, {"close null", "close internet"}},
        {[](RecordingLayer& l) { l.fail_request = true; },
         {"close null", "close connection", "close internet"}},
        // A request that got no answer is a failure as well.
        {[](RecordingLayer& l) { l.fail_send = true; },
         {"close request", "close connection", "close internet"}},
    };
    for (const auto& c : cases) {
        RecordingLayer layer;
        c.configure(layer);
        layer.blocks = {{"body"}};
        HttpFetchArgs args;
        args.cookies = Text("c=1");
        args.returned_cookies = "before";
        args.returned_headers = "before";
        args.extra_headers = "X-A: 1";
        EXPECT_TRUE(http_fetch(layer, "http://h.example/", args).empty());
        ASSERT_GE(layer.calls.size(), c.tail.size());
        // Takes the last tail.size() calls so that only the closing steps are compared, whatever
        // came before them.
        const std::vector<std::string> tail(layer.calls.end() - static_cast<long>(c.tail.size()),
                                            layer.calls.end());
        EXPECT_EQ(tail, c.tail);
        for (const std::string& call : layer.calls) {
            // rfind with position 0 finds only calls that start with "read".
            EXPECT_EQ(call.rfind("read", 0), std::string::npos) << "nothing is read";
        }
        EXPECT_EQ(args.cookies, Text("c=1"));
        EXPECT_EQ(args.returned_cookies.str(), "before");
        EXPECT_EQ(args.returned_headers.str(), "before");
        EXPECT_EQ(args.extra_headers.str(), "X-A: 1");
    }
}

// A line break in the URL (through the request line and the Referer) or in
// the cookie text (through the Cookie line) would forge request headers:
// the fetch is refused before anything opens.
TEST(FetchSteps, ForgingTextIsRefusedBeforeAnythingOpens) {
    // Each row has either a control byte in the URL (below 0x20 or 0x7F, as with tab, CR, LF or
    // 0x01) or CR or LF in the cookie text.
    const struct {
        const char* url;
        const char* cookies;
    } cases[] = {
        {"http://h.example/a\r\nX-Evil: 1", "c=1"},
        {"http://h.example/\n", "c=1"},
        {"http://h.example/\t", "c=1"},
        {"http://h.example/\x7F", "c=1"},
        {"\x01http://h/", "c=1"},
        {"http://h.example/", "a=1\r\nX-Forged: 1"},
        {"http://h.example/", "a=1\nX-Forged: 1"},
        {"http://h.example/", "a=1\rX-Forged: 1"},
    };
    for (const auto& c : cases) {
        RecordingLayer layer;
        HttpFetchArgs args;
        args.cookies = Text(c.cookies);
        args.returned_headers = "before";
        args.returned_cookies = "before";
        EXPECT_TRUE(http_fetch(layer, c.url, args).empty());
        // Not even open is called, so no handle exists to close.
        EXPECT_TRUE(layer.calls.empty()) << layer.calls.front();
        EXPECT_EQ(args.cookies, Text(c.cookies));
        EXPECT_EQ(args.returned_headers.str(), "before");
        EXPECT_EQ(args.returned_cookies.str(), "before");
    }
    // Bytes of 0x80 and above are two-byte characters, not control bytes;
    // a tab in a cookie value breaks no line.
    RecordingLayer layer;
    HttpFetchArgs args;
    args.cookies = Text("a=1\tb");
    // The URL's high bytes must not be refused, so the layer sees at least the open call.
    http_fetch(layer, "http://h.example/\xC2\xDB\xCC\xB3", args);
    EXPECT_FALSE(layer.calls.empty());
}

// A request that ran out of its total time is a failed fetch, whatever part
// of the body had come: nothing of the response reaches the caller.
TEST(FetchSteps, OutOfTimeFailsTheFetch) {
    RecordingLayer layer;
    layer.out_of_time = true;
    // The body block arrives before timed_out is asked, yet the fetch still returns empty.
    layer.blocks = {{"part of the body"}};
    layer.response_headers = "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\n";
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    args.returned_cookies = "before";
    EXPECT_TRUE(http_fetch(layer, "http://h.example/", args).empty());
    ASSERT_GE(layer.calls.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(layer.calls.end() - 3, layer.calls.end()),
                ElementsAre("close request", "close connection", "close internet"));
    // query_lengths is empty, so the header query was never made and no Set-Cookie could have been
    // taken from the response.
    EXPECT_TRUE(layer.query_lengths.empty()) << "the headers are not asked";
    EXPECT_EQ(args.cookies, Text("c=1"));
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.returned_cookies.str(), "before");
}

TEST(FetchSteps, LargeHeaderBlockIsQueriedAgainWithTheSizeAsked) {
    RecordingLayer layer;
    // 100 fill lines of more than 200 bytes each take the block well past the 5000 bytes first
    // offered, so the first header query must come back too small.
    std::string block = "HTTP/1.1 200 OK\r\nSet-Cookie: first=1; path=/\r\n";
    for (int i = 0; i < 100; ++i) {
        block += "X-Fill-" + std::to_string(i) + ": " + std::string(200, 'f') + "\r\n";
    }
    block += "set-cookie: last=2\r\n\r\n";
    layer.response_headers = block;
    HttpFetchArgs args;
    http_fetch(layer, "http://h.example/", args);
    ASSERT_EQ(layer.query_lengths.size(), 2u);
    EXPECT_EQ(layer.query_lengths[0], 5000u);
    // The second query offers at least the size reported, block.size() plus one for the
    // terminating zero.
    EXPECT_GE(layer.query_lengths[1], block.size() + 1);
    // The returned headers hold the whole block, with its lower-case set-cookie line respelled at
    // the same length.
    EXPECT_EQ(args.returned_headers.str().size(), block.size());
    EXPECT_THAT(args.returned_headers.str(), HasSubstr("\r\nSet-Cookie: last=2\r\n"));
    // Both lines count, first=1 from the first line and last=2 from the last, joined by "; " in
    // header order.
    EXPECT_EQ(args.returned_cookies.str(), "first=1; last=2");
}

TEST(FetchSteps, QueryThatWritesNothingLeavesTheBlanks) {
    RecordingLayer layer;
    layer.fail_query = true;
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    http_fetch(layer, "http://h.example/", args);
    // The header room is 5000 spaces before the query; a failed query writes nothing, so those
    // spaces are what comes back.
    EXPECT_EQ(args.returned_headers, txt_spaces(5000));
    EXPECT_EQ(args.returned_cookies.str(), "");
    EXPECT_EQ(args.cookies, Text("c=1"));
}

// Response header text set in the layer, and the returned_cookies text expected from it.
struct CookieCase {
    const char* name;
    const char* headers;
    const char* returned_cookies;
};

// Runs FirstPairOfEachLineInOrder once for every CookieCase row in Table.
class FetchResponseCookies : public ::testing::TestWithParam<CookieCase> {};

// From each line that names Set-Cookie in any case, only the text before the first semicolon is
// kept, joined in order by "; ".
TEST_P(FetchResponseCookies, FirstPairOfEachLineInOrder) {
    RecordingLayer layer;
    layer.response_headers = GetParam().headers;
    HttpFetchArgs args;
    http_fetch(layer, "http://h.example/", args);
    EXPECT_EQ(args.returned_cookies.str(), GetParam().returned_cookies);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FetchResponseCookies,
    ::testing::Values(
        CookieCase{"two", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n",
                   "a=1; b=2"},
        CookieCase{"none", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        CookieCase{"any_case", "HTTP/1.1 200 OK\r\nset-cookie: sid=1; path=/\r\n\r\n", "sid=1"},
        CookieCase{"no_semicolon", "HTTP/1.1 200 OK\r\nSET-COOKIE: k=v\r\n\r\n", "k=v"},
        // A line mentioning the name elsewhere counts as well, as written.
        CookieCase{"elsewhere", "HTTP/1.1 200 OK\r\nX-Note: set-cookie:x=1; y\r\n\r\n", "x=1"},
        // A piece holding a line break is left out, with or without
        // attributes after it.
        CookieCase{"line_break_left_out",
                   "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: evil\r\n"
                   "Set-Cookie: b=2\r; path=/\r\nSet-Cookie: c=3\r\n\r\n",
                   "c=3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FetchSteps, SetCookieSpelledOneWayInTheReturnedHeaders) {
    RecordingLayer layer;
    // The header name is matched in any case; the returned text is rewritten to "Set-Cookie" and
    // has the same length.
    layer.response_headers = "HTTP/1.1 200 OK\r\nset-cookie: sid=1; path=/\r\n\r\n";
    HttpFetchArgs args;
    http_fetch(layer, "http://h.example/", args);
    EXPECT_EQ(args.returned_headers.str(), "HTTP/1.1 200 OK\r\nSet-Cookie: sid=1; path=/\r\n\r\n");
}

// Without caller cookies, args.cookies stays absent and returned_cookies joins the pairs with ";
// "; with cookies present, returned_cookies joins them with ";" and no space, and the merged list
// goes back into args.cookies.
TEST(FetchSteps, CookiesAbsentPresentEmptyAndPresent) {
    const char* headers = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n";
    {
        RecordingLayer layer;
        layer.response_headers = headers;
        HttpFetchArgs args;
        http_fetch(layer, "http://h.example/", args);
        EXPECT_FALSE(args.cookies.has_value());
        EXPECT_EQ(args.returned_cookies.str(), "a=1; b=2");
    }
    {
        RecordingLayer layer;
        layer.response_headers = headers;
        HttpFetchArgs args;
        args.cookies = Text();
        http_fetch(layer, "http://h.example/", args);
        EXPECT_EQ(args.cookies, Text("a=1; b=2"));
        EXPECT_EQ(args.returned_cookies.str(), "a=1;b=2");
    }
    {
        RecordingLayer layer;
        layer.response_headers = headers;
        HttpFetchArgs args;
        args.cookies = Text("b=0; c=3");
        http_fetch(layer, "http://h.example/", args);
        // The response pairs come first, b=2 replaces the caller's b=0, and c=3, absent from the
        // response, is kept after them.
        EXPECT_EQ(args.cookies, Text("a=1; b=2; c=3"));
    }
}

// The value is trimmed of surrounding spaces and may itself hold colons; text with no colon, or
// nothing after the colon, gives an empty value.
TEST(HeaderValue, TrimmedTextAfterTheFirstColon) {
    EXPECT_EQ(header_value("User-Agent:  X Y ").str(), "X Y");
    EXPECT_EQ(header_value("a: b: c").str(), "b: c");
    EXPECT_EQ(header_value("no colon").str(), "");
    EXPECT_EQ(header_value("").str(), "");
    EXPECT_EQ(header_value("k:").str(), "");
}

}  // namespace
}  // namespace qn
