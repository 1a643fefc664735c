// http_fetch through the build's own HTTP layer against loopback servers
// that misbehave on purpose: redirects elsewhere, cookies that carry line
// breaks, header lines the layer must send as written, response heads that
// are huge or malformed, lengths that lie, and bytes that trickle. Both
// builds run the same tables; where Wine's WinINet departs, the platform
// traits say how and the test says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_fetch_bounded.h"
#include "loopback_server.h"
#include "loopback_socket.h"
#include "net/http_fetch.h"
#include "platform_traits.h"

namespace qn {
namespace {

using namespace test;  // the loopback server and the platform traits
using ::testing::Contains;
using ::testing::Not;

bool has_line(const Request& request, const std::string& line) {
    for (const std::string& sent : request.header_lines) {
        if (sent == line) {
            return true;
        }
    }
    return false;
}

// --- redirects --------------------------------------------------------------

struct RedirectCase {
    const char* name;
    // Where the redirect points, given the first server's port and another
    // server's port.
    std::function<std::string(uint16_t self, uint16_t other)> location;
    bool same_origin;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class RedirectCredentials : public ::testing::TestWithParam<RedirectCase> {};

// The caller's Cookie and Authorization lines go only to the scheme, host
// and port of the first request; its other lines go everywhere.
TEST_P(RedirectCredentials, CookieAndAuthorizationStayWithTheFirstOrigin) {
    const RedirectCase& c = GetParam();
    LoopbackServer other(
        [](const Request& request, size_t) { return http_reply(request, "200 OK", {}, "other"); });
    std::string location;
    LoopbackServer server([&location](const Request& request, size_t index) {
        return index == 0 ? http_reply(request, "302 Found", {"Location: " + location}, "moved")
                          : http_reply(request, "200 OK", {}, "final");
    });
    location = c.location(server.port(), other.port());

    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.extra_headers = "Authorization: Basic eA==\r\nX-Keep: 1";
    const Bytes body = http_fetch(server.url("/start"), args);

    std::vector<Request> requests = server.requests();
    const std::vector<Request> elsewhere = other.requests();
    requests.insert(requests.end(), elsewhere.begin(), elsewhere.end());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(body.view(), elsewhere.empty() ? "final" : "other");
    EXPECT_TRUE(has_line(requests[0], "Cookie: c=1"));
    EXPECT_TRUE(has_line(requests[0], "Authorization: Basic eA=="));
    const Request& next = requests[1];
    EXPECT_TRUE(has_line(next, "X-Keep: 1"));
    const bool carried = c.same_origin || platform_traits().redirect_carries_credentials_elsewhere;
    EXPECT_EQ(has_line(next, "Cookie: c=1"), carried) << next.head;
    EXPECT_EQ(has_line(next, "Authorization: Basic eA=="), carried) << next.head;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedirectCredentials,
    ::testing::Values(RedirectCase{"other_host",
                                   [](uint16_t self, uint16_t) {
                                       return "http://localhost:" + std::to_string(self) + "/next";
                                   },
                                   false},
                      RedirectCase{"other_port",
                                   [](uint16_t, uint16_t other) {
                                       return "http://127.0.0.1:" + std::to_string(other) + "/next";
                                   },
                                   false},
                      RedirectCase{"same_origin_absolute",
                                   [](uint16_t self, uint16_t) {
                                       return "HTTP://127.0.0.1:" + std::to_string(self) + "/next";
                                   },
                                   true},
                      RedirectCase{"same_origin_relative",
                                   [](uint16_t, uint16_t) { return "/next"; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- cookies ----------------------------------------------------------------

// A cookie a response set that holds a line break (a bare CR survives in a
// header line; a zero byte ends the line where it stands) never reaches the
// caller's cookie text, so the next request's Cookie line stays one line.
TEST(HostileCookies, LineBreakInASetCookieValueNeverReachesTheWire) {
    LoopbackServer server([](const Request& request, size_t) {
        if (request.request_line.find("/next") != std::string::npos) {
            return http_reply(request, "200 OK", {}, "next");
        }
        return http_reply(
            request, "200 OK",
            {"Set-Cookie: a=1\rX-Injected: evil",
             std::string("Set-Cookie: n=1\0X-Injected: evil", 32), "Set-Cookie: b=2; path=/"},
            "set");
    });
    HttpFetchArgs args;
    args.cookies = Text("z=0");
    EXPECT_EQ(http_fetch(server.url("/set"), args).view(), "set");
    EXPECT_EQ(args.returned_cookies.str(), "n=1;b=2");
    EXPECT_EQ(args.cookies->str(), "n=1; b=2; z=0");

    HttpFetchArgs next;
    next.cookies = args.cookies;
    EXPECT_EQ(http_fetch(server.url("/next"), next).view(), "next");
    // (The Linux layer asks for /set twice: libcurl refuses a head with a
    // zero byte, and the layer sends the GET again by hand.)
    const std::vector<Request> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().request_line, "GET /next HTTP/1.1");
    EXPECT_EQ(requests.back().header("Cookie"), "n=1; b=2; z=0");
    EXPECT_EQ(requests.back().header("X-Injected"), "");
}

// --- request header lines ---------------------------------------------------

// An empty header value is a header the caller wants on the wire: "Accept:"
// replaces the routine's "Accept: */*" and "User-Agent:" the default agent,
// and neither is dropped.
TEST(HostileHeaders, EmptyValuesAreSentAsWritten) {
    // Wine's WinINet writes each line as name, colon, blank, value.
    const std::string blank = platform_traits().empty_header_value_gets_a_blank ? " " : "";
    const struct {
        const char* extra_headers;
        std::vector<std::string> sent;
        const char* replaced;
    } cases[] = {
        {"Accept:\r\nX-Empty:", {"Accept:", "X-Empty:"}, "Accept: */*"},
        // (With more lines after it, an empty agent would be the text after
        // the first colon of the whole block.)
        {"User-Agent:",
         {"User-Agent:"},
         "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(
            [](const Request& request, size_t) { return http_reply(request, "200 OK", {}, "ok"); });
        HttpFetchArgs args;
        args.extra_headers = c.extra_headers;
        EXPECT_EQ(http_fetch(server.url("/empty"), args).view(), "ok");
        const std::vector<Request> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const Request& request = requests[0];
        for (const std::string& line : c.sent) {
            EXPECT_TRUE(has_line(request, line + blank)) << line << "\n" << request.head;
        }
        EXPECT_THAT(request.header_lines, Not(Contains(c.replaced)));
        // Besides them Host, Referer, Accept-Language, Content-Type, and
        // the default agent or Accept line the case does not replace.
        EXPECT_EQ(request.header_lines.size(), c.sent.size() + 5) << request.head;
    }
}

// A line without a colon cannot be sent as a header: it is left out. When
// it is the block's first line, Wine's WinINet leaves out the whole block.
TEST(HostileHeaders, LineWithoutAColonIsLeftOut) {
    const struct {
        const char* extra_headers;
        bool first;
    } cases[] = {
        {"X-Before: 1\r\nNoColon\r\nX-After: 2", false},
        {"NoColon\r\nX-Before: 1\r\nX-After: 2", true},
    };
    for (const auto& c : cases) {
        LoopbackServer server(
            [](const Request& request, size_t) { return http_reply(request, "200 OK", {}, "ok"); });
        HttpFetchArgs args;
        args.extra_headers = c.extra_headers;
        EXPECT_EQ(http_fetch(server.url("/nocolon"), args).view(), "ok");
        const std::vector<Request> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const Request& request = requests[0];
        const bool block_sent =
            !(c.first && platform_traits().first_line_without_colon_drops_the_block);
        EXPECT_FALSE(has_line(request, "NoColon"));
        EXPECT_EQ(has_line(request, "X-Before: 1"), block_sent) << request.head;
        EXPECT_EQ(has_line(request, "X-After: 2"), block_sent) << request.head;
        EXPECT_EQ(has_line(request, "Accept-Language: zh-cn"), block_sent) << request.head;
    }
}

// No "Expect: 100-continue" (a large body goes out at once, as WinINet sends
// it), and no "Proxy-Connection" on a request through a proxy.
TEST(HostileHeaders, NoLinesOfTheLayersOwn) {
    const std::string large(2 * 1024 * 1024, 'p');
    LoopbackServer server(
        [](const Request& request, size_t) { return http_reply(request, "200 OK", {}, "ok"); });
    HttpFetchArgs post;
    post.method = 1;
    post.post_bytes = Bytes(std::string_view(large));
    EXPECT_EQ(http_fetch(server.url("/large"), post).view(), "ok");

    HttpFetchArgs proxied;
    proxied.proxy = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(http_fetch("http://127.0.0.1:9/via", proxied).view(), "ok");

    const std::vector<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Expect"), "");
    EXPECT_EQ(requests[0].body.size(), large.size());
    EXPECT_EQ(requests[1].request_line, "GET http://127.0.0.1:9/via HTTP/1.1");
    EXPECT_EQ(requests[1].header("Proxy-Connection"), "");
}

// --- response heads ---------------------------------------------------------

struct HeadCase {
    const char* name;
    std::string status_line = "HTTP/1.1 200 OK";
    std::vector<std::string> lines = {};  // between the status line and the cookie
    // The framing line after the cookie, and the body on the wire.
    std::string framing = "Content-Length: 4";
    std::string wire_body = "body";
    Reply::Then then = Reply::Then::keep_alive;
    int32_t method = 0;
    bool via_proxy = false;
    // The body the caller gets (a GET's); empty: the body on the wire.
    std::string body = "body";
};

void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.name; }

// The raw header block the caller gets: Wine's WinINet leaves out a line
// without a colon and cuts a long line.
std::string expected_block(const HeadCase& c) {
    const test::PlatformTraits& traits = platform_traits();
    std::string status = c.status_line.substr(0, c.status_line.find('\0'));
    if (traits.status_line_cut != 0) {
        status = status.substr(0, traits.status_line_cut);
    }
    std::string block = status + "\r\n";
    for (std::string line : c.lines) {
        line = line.substr(0, line.find('\0'));
        if (line.find(':') == std::string::npos && !traits.keeps_response_line_without_colon) {
            continue;
        }
        if (traits.response_line_cut != 0) {
            line = line.substr(0, traits.response_line_cut);
        }
        block += line + "\r\n";
    }
    return block + "Set-Cookie: k=1\r\n" + c.framing + "\r\n\r\n";
}

class HostileHeads : public ::testing::TestWithParam<HeadCase> {};

// A large or malformed response head never costs the body, the head, or
// the cookie set after the trouble.
TEST_P(HostileHeads, BodyHeadAndCookieArrive) {
    const HeadCase& c = GetParam();
    std::string head = c.status_line + "\r\n";
    for (const std::string& line : c.lines) {
        head += line + "\r\n";
    }
    head += "Set-Cookie: k=1\r\n" + c.framing + "\r\n\r\n";
    LoopbackServer server([&](const Request& request, size_t) {
        Reply reply;
        reply.bytes = head + (request.method() == "HEAD" ? "" : c.wire_body);
        reply.then = c.then;
        return reply;
    });
    inet::LayerOptions options;
    options.receive_timeout_ms = 5000;
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text();
    args.method = c.method;
    std::string url = server.url("/head");
    if (c.via_proxy) {
        // Port 9 has no listener: only the proxy can answer.
        args.proxy = "127.0.0.1:" + std::to_string(server.port());
        url = "http://127.0.0.1:9/head";
    }
    EXPECT_EQ(http_fetch(*layer, url, args).view(), c.method == 2 ? "" : c.body);
    EXPECT_EQ(args.returned_headers.str(), expected_block(c));
    EXPECT_EQ(args.returned_cookies.str(), "k=1");
    EXPECT_EQ(args.cookies->str(), "k=1");
    if (c.via_proxy) {
        for (const Request& request : server.requests()) {
            EXPECT_EQ(request.request_line, "GET http://127.0.0.1:9/head HTTP/1.1");
        }
    }
}

std::vector<std::string> many_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        lines.push_back("X-Line-" + std::to_string(i) + ": " + std::string(1000, 'l'));
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileHeads,
    ::testing::Values(
        HeadCase{.name = "line_of_120_kib", .lines = {"X-Big: " + std::string(120 * 1024, 'b')}},
        HeadCase{.name = "four_hundred_lines_of_1_kib", .lines = many_lines()},
        HeadCase{.name = "line_without_colon", .lines = {"X-A: 1", "NoColonHere"}},
        HeadCase{.name = "zero_byte", .lines = {std::string("X-A: a\0b", 8)}},
        // Without a length to trust, the body runs to the end of the
        // connection.
        HeadCase{.name = "content_length_not_a_number",
                 .framing = "Content-Length: abc",
                 .then = Reply::Then::close},
        HeadCase{.name = "line_without_colon_chunked_body",
                 .lines = {"NoColonHere"},
                 .framing = "Transfer-Encoding: chunked",
                 .wire_body = "2\r\nbo\r\n2;ext=1\r\ndy\r\n0\r\nX-Trailer: t\r\n\r\n"},
        HeadCase{.name = "line_without_colon_head", .lines = {"NoColonHere"}, .method = 2},
        HeadCase{.name = "line_without_colon_through_a_proxy",
                 .lines = {"NoColonHere"},
                 .via_proxy = true},
        // A status line libcurl refuses is read by hand, as one line lower.
        HeadCase{.name = "zero_byte_in_the_status_line",
                 .status_line = std::string("HTTP/1.1 200 O\0K", 17)},
        HeadCase{.name = "status_line_of_120_kib",
                 .status_line = "HTTP/1.1 200 OK" + std::string(120 * 1024, 'k')},
        HeadCase{.name = "status_line_of_120_kib_head",
                 .status_line = "HTTP/1.1 200 OK" + std::string(120 * 1024, 'k'),
                 .method = 2},
        // A transfer coding nobody undoes: the bytes come as they were sent,
        // framed by the Content-Length, or by the end of the connection when
        // "chunked" is not the final coding.
        HeadCase{.name = "transfer_coding_gzip_with_a_length",
                 .framing = "Transfer-Encoding: gzip\r\nContent-Length: 4"},
        HeadCase{.name = "transfer_coding_identityx",
                 .framing = "Transfer-Encoding: identityx\r\nContent-Length: 4"},
        HeadCase{.name = "transfer_coding_chunked_then_another",
                 .framing = "Transfer-Encoding: chunked, another",
                 .wire_body = "4\r\nbody\r\n0\r\n\r\n",
                 .then = Reply::Then::close,
                 .body = "4\r\nbody\r\n0\r\n\r\n"},
        // Seventeen digits, the first one a zero: the size is 4.
        HeadCase{.name = "chunk_size_of_17_digits",
                 .framing = "Transfer-Encoding: chunked",
                 .wire_body = "00000000000000004\r\nbody\r\n0\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- lengths that lie -------------------------------------------------------

// A length announced but not sent is only a hint: what arrived comes back,
// in a body without the announced room.
TEST(HostileLengths, AnnouncedButShortBodyKeepsNoAnnouncedRoom) {
    LoopbackServer server([](const Request& request, size_t) {
        Reply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n0123456789";
        reply.then = Reply::Then::close;
        if (request.method() == "HEAD") {
            reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n";
            reply.then = Reply::Then::keep_alive;
        }
        return reply;
    });
    HttpFetchArgs get;
    Bytes body = http_fetch(server.url("/short"), get);
    EXPECT_EQ(body.view(), "0123456789");
    EXPECT_LT(body.capacity(), size_t{1} << 20);
    EXPECT_EQ(get.returned_headers.str(), "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");

    HttpFetchArgs head;
    head.method = 2;
    body = http_fetch(server.url("/large-resource"), head);
    EXPECT_EQ(body.view(), "");
    EXPECT_LT(body.capacity(), size_t{1} << 20);
    EXPECT_EQ(head.returned_headers.str(), "HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n");
}

// --- bodies beyond what a Bytes value holds -----------------------------------

// How a body's end is told: by its announced length, by the end of the last
// chunk, or by the server closing the connection.
struct BoundCase {
    const char* name;
    std::string (*reply)(size_t body_size);
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

std::string announced_reply(size_t size) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, 'b');
}
std::string chunked_reply(size_t size) {
    char length[32];
    std::snprintf(length, sizeof length, "%zx", size);
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(length) + "\r\n" +
           std::string(size, 'b') + "\r\n0\r\n\r\n";
}
std::string closed_reply(size_t size) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size, 'b');
}

class HostileBodyBound : public ::testing::TestWithParam<BoundCase> {};

// A body grows up to the bound and no further: at the bound it comes back
// whole; one byte beyond it the fetch answers as one that got no response,
// leaving the caller's texts as they were, and never ends the process.
TEST_P(HostileBodyBound, BodyBeyondTheBoundIsNoResponse) {
    constexpr size_t BOUND = 5000;
    for (const size_t size : {BOUND, BOUND + 1}) {
        LoopbackServer server([&](const Request&, size_t) {
            Reply reply;
            reply.bytes = GetParam().reply(size);
            reply.then = Reply::Then::close;
            return reply;
        });
        HttpFetchArgs args;
        args.cookies = Text("c=1");
        args.returned_headers = "before";
        args.returned_cookies = "before";
        const Bytes body =
            detail::http_fetch_bounded(inet::platform_layer(), server.url("/big"), args, BOUND);
        if (size <= BOUND) {
            EXPECT_EQ(body.view(), std::string(size, 'b'));
            EXPECT_NE(args.returned_headers.str(), "before");
        } else {
            EXPECT_TRUE(body.empty());
            EXPECT_EQ(args.cookies->str(), "c=1");
            EXPECT_EQ(args.returned_headers.str(), "before");
            EXPECT_EQ(args.returned_cookies.str(), "before");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileBodyBound,
                         ::testing::Values(BoundCase{"announced", announced_reply},
                                           BoundCase{"chunked", chunked_reply},
                                           BoundCase{"closed", closed_reply}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body of 1 GiB and one byte, without a length: the room stops at the
// 32-bit bound instead of doubling past it, and the body comes back whole.
// The server streams it, so that only the fetch holds it. (About 12 s on
// Linux under the sanitizers, 30 s under Wine.)
TEST(HostileBodyBound, BodyOfAGibibyteAndOneWithoutLengthComesBack) {
    constexpr size_t SIZE = (size_t{1} << 30) + 1;
    uint16_t port = 0;
    Socket listener = listen_loopback(port);
    std::thread streamer([&listener] {
        const Socket connection = accept_within(listener, 30000);
        char request[4096];
        std::string head;
        while (connection.valid() && head.find("\r\n\r\n") == std::string::npos) {
            const long n = receive_within(connection, request, sizeof request, 30000);
            if (n <= 0) {
                return;
            }
            head.append(request, static_cast<size_t>(n));
        }
        const std::string block(size_t{1} << 20, 'g');
        if (!send_all(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
            return;
        }
        for (size_t left = SIZE; left > 0;) {
            const size_t n = std::min(left, block.size());
            if (!send_all(connection, std::string_view(block).substr(0, n))) {
                return;
            }
            left -= n;
        }
    });
    HttpFetchArgs args;
    const Bytes body = http_fetch("http://127.0.0.1:" + std::to_string(port) + "/gibibyte", args);
    streamer.join();
    ASSERT_EQ(body.view().size(), SIZE);
    const std::string block(size_t{1} << 20, 'g');
    for (size_t at = 0; at < SIZE; at += block.size()) {
        const std::string_view piece = body.view().substr(at, block.size());
        ASSERT_EQ(piece, std::string_view(block).substr(0, piece.size())) << at;
    }
    EXPECT_LE(body.capacity() - SIZE, SIZE / 4);
}

// --- bytes that trickle -----------------------------------------------------

struct TrickleCase {
    const char* name;
    bool head_at_once;  // the head goes out whole, then the body trickles
};

void PrintTo(const TrickleCase& c, std::ostream* out) { *out << c.name; }

class HostileTrickle : public ::testing::TestWithParam<TrickleCase> {};

// A server that sends a byte every tenth of a second would hold the call
// for ten seconds; the total-time bound ends it as a failed fetch, before
// or after the head arrived.
TEST_P(HostileTrickle, TotalTimeBoundFailsTheFetch) {
    const std::string reply_bytes =
        "HTTP/1.1 200 OK\r\nSet-Cookie: t=1\r\nContent-Length: 60\r\n\r\n" + std::string(60, 't');
    LoopbackServer server([&](const Request&, size_t) {
        Reply reply;
        reply.bytes = reply_bytes;
        reply.trickle_ms = 100;
        reply.trickle_after = GetParam().head_at_once ? reply_bytes.find("\r\n\r\n") + 4 : 0;
        return reply;
    });
    constexpr uint32_t BOUND_MS = 1500;
    inet::LayerOptions options;
    options.total_timeout_ms = BOUND_MS;
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    args.returned_cookies = "before";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(http_fetch(*layer, server.url("/trickle"), args).empty());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(args.cookies->str(), "c=1");
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.returned_cookies.str(), "before");
    EXPECT_GE(elapsed, std::chrono::milliseconds(BOUND_MS - 100));
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000)) << "the trickle would take 10 s";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileTrickle,
                         ::testing::Values(TrickleCase{"head_trickles", false},
                                           TrickleCase{"body_trickles", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- heads beyond the layer's bound -----------------------------------------

// A head of exactly `size` bytes, status line to empty line, that sets a
// cookie; with `hand_read` it holds a line libcurl refuses, so that the
// layer reads it by hand.
std::string head_of(size_t size, bool hand_read) {
    std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: k=1\r\nContent-Length: 4\r\n";
    if (hand_read) {
        head += "NoColonHere\r\n";
    }
    // Lines of 1,000 bytes, the last two sized so that none is shorter
    // than "X-Fill: \r\n".
    size_t left = size - 2 - head.size();
    while (left > 0) {
        const size_t line = left <= 1000 ? left : left - 1000 < 10 ? left - 10 : 1000;
        head += "X-Fill: " + std::string(line - 10, 'f') + "\r\n";
        left -= line;
    }
    return head + "\r\n";
}

struct LimitCase {
    const char* name;
    bool hand_read;
    long over;  // the head's size less the limit
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class HostileHeadLimit : public ::testing::TestWithParam<LimitCase> {};

// The layer's bound counts the whole head, whatever its lines: at the bound
// the response comes, one byte over it the fetch answers as no response and
// leaves the caller's texts as they were. Both ways a head is read, by
// libcurl and by hand, keep it.
TEST_P(HostileHeadLimit, WholeHeadIsBounded) {
    if (!platform_traits().bounds_response_head) {
        GTEST_SKIP() << "the layer has no head bound of its own";
    }
    const LimitCase& c = GetParam();
    constexpr size_t LIMIT = 64 * 1024;
    const std::string head = head_of(LIMIT + c.over, c.hand_read);
    ASSERT_EQ(head.size(), LIMIT + c.over);
    LoopbackServer server([&](const Request&, size_t) {
        Reply reply;
        reply.bytes = head + "body";
        return reply;
    });
    inet::LayerOptions options;
    options.head_limit = LIMIT;
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    const Bytes body = http_fetch(*layer, server.url("/limit"), args);
    if (c.over <= 0) {
        EXPECT_EQ(body.view(), "body");
        EXPECT_EQ(args.returned_headers.str(), head);
        EXPECT_EQ(args.cookies->str(), "k=1; c=1");
    } else {
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(args.returned_headers.str(), "before");
        EXPECT_EQ(args.cookies->str(), "c=1");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileHeadLimit,
                         ::testing::Values(LimitCase{"libcurl_at_the_bound", false, 0},
                                           LimitCase{"libcurl_one_byte_over", false, 1},
                                           LimitCase{"by_hand_at_the_bound", true, 0},
                                           LimitCase{"by_hand_one_byte_over", true, 1},
                                           LimitCase{"by_hand_far_over", true, 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Interim responses count against the bound as well: a flood of them ends
// as no response, not as memory or time spent without end.
TEST(HostileHeadLimitInterim, FloodOfInterimResponsesIsNoResponse) {
    if (!platform_traits().bounds_response_head) {
        GTEST_SKIP() << "the layer has no head bound of its own";
    }
    std::string flood;
    while (flood.size() < 200 * 1024) {
        flood += "HTTP/1.1 100 Continue\r\nNoColonHere\r\n\r\n";
    }
    LoopbackServer server([&](const Request&, size_t) {
        Reply reply;
        reply.bytes = flood + "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
        return reply;
    });
    inet::LayerOptions options;
    options.head_limit = 64 * 1024;
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.returned_headers = "before";
    EXPECT_TRUE(http_fetch(*layer, server.url("/interim"), args).empty());
    EXPECT_EQ(args.returned_headers.str(), "before");
}

// The default bound, 16 MiB, against a head of 16 KiB lines that never
// leaves a line incomplete at the end of a receive.
TEST(HostileHeadLimitDefault, HeadOverSixteenMebibytesInWholeLinesIsNoResponse) {
    if (!platform_traits().bounds_response_head) {
        GTEST_SKIP() << "the layer has no head bound of its own";
    }
    std::string head = "HTTP/1.1 200 OK\r\n";
    const std::string line = "X-Line: " + std::string(16 * 1024 - 10, 'l') + "\r\n";
    while (head.size() <= (size_t{16} << 20)) {
        head += line;
    }
    head += "Content-Length: 4\r\n\r\nbody";
    LoopbackServer server([&](const Request&, size_t) {
        Reply reply;
        reply.bytes = head;
        return reply;
    });
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    EXPECT_TRUE(http_fetch(server.url("/sixteen"), args).empty());
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.cookies->str(), "c=1");
}

// --- a POST whose response the layer cannot read ----------------------------

// A POST is never sent twice: where libcurl refuses its response (a status
// line, a transfer coding), the fetch answers as no response, and the
// server saw one request.
TEST(HostileRefusedPost, IsSentOnceAndAnswersAsNoResponse) {
    if (!platform_traits().bounds_response_head) {
        GTEST_SKIP() << "WinINet reads these responses itself";
    }
    for (const std::string& reply_bytes :
         {std::string("HTTP/1.1 200 O\0K\r\nContent-Length: 4\r\n\r\nbody", 43),
          std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: identityx\r\n"
                      "Content-Length: 4\r\n\r\nbody")}) {
        LoopbackServer server([&](const Request&, size_t) {
            Reply reply;
            reply.bytes = reply_bytes;
            return reply;
        });
        HttpFetchArgs args;
        args.method = 1;
        args.post_text = "a=1";
        args.returned_headers = "before";
        EXPECT_TRUE(http_fetch(server.url("/post"), args).empty());
        EXPECT_EQ(args.returned_headers.str(), "before");
        EXPECT_EQ(server.request_count(), 1u);
    }
}

// --- what is never asked twice ----------------------------------------------

// A head followed by silence is a timeout, not a refused response: the GET
// is not sent again, whether the silence comes before the body or inside a
// head libcurl had begun to read.
TEST(HostileNoResend, SilenceAfterAHeadIsNotASecondRequest) {
    for (const std::string& reply_bytes :
         {std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n"),
          std::string("HTTP/1.1 200 OK\r\nX-Cut: 1\r\n")}) {
        LoopbackServer server([&](const Request&, size_t) {
            Reply reply;
            reply.bytes = reply_bytes;
            reply.then = Reply::Then::stall;
            reply.stall_ms = 2500;
            return reply;
        });
        inet::LayerOptions options;
        options.receive_timeout_ms = 500;
        const auto layer = inet::make_platform_layer(options);
        HttpFetchArgs args;
        EXPECT_TRUE(http_fetch(*layer, server.url("/silent"), args).empty());
        EXPECT_EQ(server.request_count(), 1u) << reply_bytes;
    }
}

// --- credentials for a proxy ------------------------------------------------

// An HTTPS request through a proxy: the Proxy-Authorization line goes to
// the proxy with the CONNECT that opens the tunnel (libcurl keeps every
// other line of the request inside the tunnel, away from the proxy).
TEST(HostileProxyCredentials, TunnelledRequestGivesThemToTheProxy) {
    LoopbackServer proxy([](const Request& request, size_t) {
        Reply reply = http_reply(request, "403 Forbidden", {}, "");
        reply.then = Reply::Then::close;
        return reply;
    });
    HttpFetchArgs args;
    args.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    args.extra_headers = "Proxy-Authorization: Basic cA==\r\nX-Server: 1";
    EXPECT_TRUE(http_fetch("https://127.0.0.1:9/secret", args).empty());
    const std::vector<Request> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "CONNECT 127.0.0.1:9 HTTP/1.1");
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic cA==");
    EXPECT_EQ(requests[0].header("X-Server"),
              platform_traits().tunnel_request_carries_request_headers ? "1" : "");
}

// --- bodies that stall ------------------------------------------------------

struct StallCase {
    const char* name;
    std::string head_and_start;  // the head and the first body bytes
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class HostileStall : public ::testing::TestWithParam<StallCase> {};

// A server that sends the head and a few body bytes and then holds the
// connection open without a word would keep a read waiting until it hangs
// up; the total-time bound ends it as a failed fetch, however the body is
// framed.
TEST_P(HostileStall, TotalTimeBoundFailsTheFetch) {
    LoopbackServer server([&](const Request&, size_t) {
        Reply reply;
        reply.bytes = GetParam().head_and_start;
        reply.then = Reply::Then::stall;
        reply.stall_ms = 120000;  // ended early when the server goes
        return reply;
    });
    constexpr uint32_t BOUND_MS = 1500;
    inet::LayerOptions options;
    options.total_timeout_ms = BOUND_MS;
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    args.returned_cookies = "before";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(http_fetch(*layer, server.url("/stall"), args).empty());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(args.cookies->str(), "c=1");
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.returned_cookies.str(), "before");
    EXPECT_GE(elapsed, std::chrono::milliseconds(BOUND_MS - 100));
    EXPECT_LT(elapsed, std::chrono::milliseconds(BOUND_MS + 5000))
        << "the server holds the connection for 120 s";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileStall,
    ::testing::Values(
        StallCase{"content_length",
                  "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 100\r\n\r\nabc"},
        StallCase{"chunked",
                  "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "a\r\nabc"},
        StallCase{"to_close",
                  "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nConnection: close\r\n\r\nabc"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- many cookies -----------------------------------------------------------

// One response that sets tens of thousands of cookies (as many as the
// platform's layer reads in a moment), merged into the caller's own: each
// name is looked up once, not against the whole list, so the merge takes
// a moment instead of tens of seconds.
TEST(HostileCookies, ManySetByOneResponseAreMerged) {
    const int COUNT = platform_traits().set_cookie_lines_read_quickly;
    std::string head = "HTTP/1.1 200 OK\r\n";
    std::string received;
    std::string merged;
    for (int i = 0; i < COUNT; ++i) {
        const std::string number = std::to_string(i);
        const std::string pair = std::string("c").append(number).append("=").append(number);
        head += "Set-Cookie: " + pair + "; Path=/\r\n";
        received += pair + ";";
        merged += pair + "; ";
    }
    head += "Content-Length: 4\r\n\r\n";
    LoopbackServer server([&head](const Request&, size_t) {
        Reply reply;
        reply.bytes = head + "body";
        return reply;
    });
    HttpFetchArgs args;
    // The old c1 gives way to the received one; the old x stays, last.
    args.cookies = Text("c1=old; x=1");
    EXPECT_EQ(http_fetch(server.url("/many"), args).view(), "body");
    EXPECT_EQ(args.returned_headers.str(), head);
    received.pop_back();
    EXPECT_EQ(args.returned_cookies.str(), received);
    EXPECT_EQ(args.cookies->str(), merged + "x=1");
}

// --- sizes beyond the counts ------------------------------------------------

// A port number beyond 16 bits names no server: it is not cut down to the
// port it would wrap around to, which here has a server listening.
TEST(HostileSizes, PortBeyondSixteenBitsReachesNoServer) {
    LoopbackServer server(
        [](const Request& request, size_t) { return http_reply(request, "200 OK", {}, "ok"); });
    HttpFetchArgs args;
    args.returned_headers = "before";
    const std::string wrapped = "http://127.0.0.1:" + std::to_string(server.port() + 65536) + "/";
    EXPECT_TRUE(http_fetch(wrapped, args).empty());
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(http_fetch(server.url("/"), args).view(), "ok") << "the server does answer";
}

// The build's layer, except that asked for a head too large for its buffer
// it asks for the largest 32-bit size, with which the zero byte's room
// would wrap around to nothing.
class HugeHeadLayer final : public inet::Layer {
public:
    inet::Handle open(const char* agent, uint32_t access_type, const char* proxy,
                      const char* proxy_bypass, uint32_t flags) override {
        return inner_->open(agent, access_type, proxy, proxy_bypass, flags);
    }
    inet::Handle connect(inet::Handle internet, const char* host, uint16_t port, const char* user,
                         const char* password, uint32_t service, uint32_t flags,
                         uintptr_t context) override {
        return inner_->connect(internet, host, port, user, password, service, flags, context);
    }
    inet::Handle open_request(inet::Handle connection, const char* verb, const char* object,
                              const char* version, const char* referrer, const char** accept_types,
                              uint32_t flags, uintptr_t context) override {
        return inner_->open_request(connection, verb, object, version, referrer, accept_types,
                                    flags, context);
    }
    bool send_request(inet::Handle request, const char* headers, uint32_t headers_length,
                      const void* body, uint32_t body_length) override {
        return inner_->send_request(request, headers, headers_length, body, body_length);
    }
    bool read(inet::Handle request, void* buffer, uint32_t size, uint32_t* bytes_read) override {
        return inner_->read(request, buffer, size, bytes_read);
    }
    inet::QueryStatus query_info(inet::Handle request, uint32_t info_level, void* buffer,
                                 uint32_t* length, uint32_t* index) override {
        const inet::QueryStatus status =
            inner_->query_info(request, info_level, buffer, length, index);
        if (info_level == inet::QUERY_RAW_HEADERS_CRLF &&
            status == inet::QueryStatus::buffer_too_small) {
            *length = UINT32_MAX;
        }
        return status;
    }
    bool close(inet::Handle handle) override { return inner_->close(handle); }
    bool timed_out(inet::Handle request) override { return inner_->timed_out(request); }

private:
    std::unique_ptr<inet::Layer> inner_ = inet::make_platform_layer({});
};

// A head whose size does not fit the counts is a response that cannot be
// taken: the fetch fails and the caller's texts stay as they were.
TEST(HostileSizes, HeadBeyondTheCountsFailsTheFetch) {
    // Lines of 3000 bytes, which Wine's WinINet keeps whole.
    const std::string fill(3000, 'f');
    LoopbackServer server([&fill](const Request& request, size_t) {
        return http_reply(request, "200 OK", {"Set-Cookie: s=1", "X-A: " + fill, "X-B: " + fill},
                          "body");
    });
    HugeHeadLayer layer;
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.returned_headers = "before";
    args.returned_cookies = "before";
    EXPECT_TRUE(http_fetch(layer, server.url("/huge"), args).empty());
    EXPECT_EQ(args.cookies->str(), "c=1");
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.returned_cookies.str(), "before");
    EXPECT_EQ(server.request_count(), 1u) << "the request went out";
}

}  // namespace
}  // namespace qn
