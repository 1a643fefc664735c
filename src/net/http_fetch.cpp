#include "net/http_fetch.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_store.h"
#include "base/checked_alloc.h"
#include "base/fatal.h"
#include "http_fetch_bounded.h"
#include "net/cookie.h"
#include "net/url.h"

namespace qn {
namespace {

constexpr std::string_view DEFAULT_USER_AGENT =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr int32_t READ_BLOCK = 1024;
constexpr uint32_t HEADER_BUFFER = 5000;
// The most room taken on the word of an announced length alone; beyond it
// the body's room at most doubles with what has arrived.
constexpr size_t FIRST_ROOM = size_t{64} << 20;
// Unused room the returned body may keep.
constexpr size_t SLACK = size_t{64} << 10;

// An empty text goes to the layer as a null pointer.
const char* or_null(const Text& text) { return text.empty() ? nullptr : text.c_str(); }

// A control byte in the URL would end up in the request line and in the
// Referer line, where a CR or LF forges further headers.
bool has_control_byte(const Text& url) {
    for (const char c : url.view()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A CR or LF in the cookie text would end the Cookie line and begin a line
// of the sender's choosing.
bool breaks_line(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

Text user_agent(const Text& extra_headers) {
    if (txt_find(extra_headers, "User-Agent:", std::nullopt, true) == -1) {
        return Text(DEFAULT_USER_AGENT);
    }
    const Text agent = txt_trim(txt_between(extra_headers, "User-Agent:", "\r\n"));
    return agent.empty() ? header_value(extra_headers) : agent;
}

// A size as one of the layer's 32-bit lengths; nothing when it does not fit.
std::optional<uint32_t> layer_length(size_t size) {
    if (size > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(size);
}

// The request's header block; nothing when the caller's texts make it
// longer than a text can be.
std::optional<Text> header_block(const Text& extra_headers, const Text& url,
                                 const std::optional<Text>& cookies) {
    std::string block(extra_headers.view());
    const auto lacks = [&block](const char* name) { return txt_find(Text(block), name) == -1; };
    if (block.empty()) {
        block = "Accept: */*";
    } else if (lacks("Accept:")) {
        block += "\r\nAccept: */*";
    }
    if (lacks("Referer:")) {
        block += "\r\nReferer: ";
        block += url.view();
    }
    if (lacks("Accept-Language:")) {
        block += "\r\nAccept-Language: zh-cn";
    }
    if (lacks("Content-Type:")) {
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (cookies.has_value() && !cookies->empty()) {
        block += "\r\nCookie: ";
        block += cookies->view();
    }
    if (block.size() > static_cast<size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    return Text(std::move(block));
}

// The raw response header block. The first query uses the fixed 5000-byte
// buffer; a larger block is queried again with the size the layer asks for,
// so that its cookies are not lost. Where nothing is written the buffer's
// blanks remain. Nothing when the size asked for, with room for the zero
// byte, is beyond what a text can hold.
std::optional<Text> response_headers(inet::Layer& layer, inet::Handle request) {
    std::string buffer(HEADER_BUFFER, ' ');
    uint32_t length = HEADER_BUFFER;
    if (layer.query_info(request, inet::QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr) ==
            inet::QueryStatus::buffer_too_small &&
        length > HEADER_BUFFER) {
        const uint64_t room = uint64_t{length} + 1;
        if (room > static_cast<uint64_t>(INT32_MAX)) {
            return std::nullopt;
        }
        buffer = detail::filled_or_die(room, ' ');
        length = static_cast<uint32_t>(room);
        layer.query_info(request, inet::QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr);
    }
    // The block ends at the zero byte the query wrote.
    const Text block(std::string_view(buffer.data(), buffer.size()));
    return txt_substitute(block, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);
}

// The body as it arrives in 1024-byte blocks. The bytes sit in a block of
// the C heap that grows in place (glibc remaps a large block's pages rather
// than copying them), and reads write straight into it while it has room
// for a whole block. The length a response announces is only a hint, asked
// once the first bytes are in (so a HEAD or a 304 takes no room): room is
// taken for it up to FIRST_ROOM, and beyond that the room at most doubles,
// so that memory stays within about twice what actually arrived. A body
// beyond `max_body` bytes is refused rather than given more room. The
// returned body keeps no large unused room.
class BodyAccumulator {
public:
    BodyAccumulator(inet::Layer& layer, inet::Handle request, size_t max_body)
        : layer_(layer), request_(request), max_body_(std::min(max_body, detail::MAX_BYTES)) {}

    // Where the next read may write `size` bytes in place, or null when the
    // room left is shorter (the read then goes through a buffer and
    // append).
    unsigned char* room_for(size_t size) noexcept {
        return body_.room_left() >= size ? reinterpret_cast<unsigned char*>(body_.block_room())
                                         : nullptr;
    }
    // Counts `count` bytes read into room_for()'s room.
    void commit(size_t count) noexcept { body_.commit(count); }

    // Appends a block; false when the body would grow beyond its bound
    // (the block is then not kept). Reads go through here only while the
    // room left is shorter than a block, so this is not the hot path.
    bool append(std::string_view block) {
        if (block.empty()) {
            return true;
        }
        if (!asked_) {
            asked_ = true;
            announced_ = announced_length();
            take_announced_room();
        }
        if (block.size() > body_.room_left() && !grow_for(block.size())) {
            return false;
        }
        body_.append_in_room(block);
        return true;
    }

    Bytes finish() && {
        if (body_.room_left() > std::max(SLACK, body_.size() / 4)) {
            body_.shrink_to_fit();
        }
        return Bytes(std::move(body_));
    }

private:
    // Room for `more` bytes after the body: twice the room, or up to the
    // announced length, within the bound; false beyond the bound.
    bool grow_for(size_t more) {
        const uint64_t needed = uint64_t{body_.size()} + more;
        if (needed > max_body_) {
            return false;
        }
        uint64_t target = std::max(needed, 2 * uint64_t{body_.capacity()});
        if (announced_ && *announced_ >= needed) {
            target = std::min<uint64_t>(target, *announced_);
        }
        target = std::min<uint64_t>(target, max_body_);
        if (!body_.try_reserve(static_cast<size_t>(target)) &&
            !body_.try_reserve(static_cast<size_t>(needed))) {
            fatal_out_of_memory(needed);
        }
        return true;
    }

    // Room for the announced length, up to FIRST_ROOM, where it can be had;
    // none otherwise, the body then growing as it arrives.
    void take_announced_room() {
        if (!announced_ || *announced_ == 0) {
            return;
        }
        const size_t room = std::min({size_t{*announced_}, max_body_, FIRST_ROOM});
        if (room > body_.capacity()) {
            static_cast<void>(body_.try_reserve(room));
        }
    }

    std::optional<uint32_t> announced_length() {
        uint32_t announced = 0;
        uint32_t size = sizeof announced;
        if (layer_.query_info(request_, inet::QUERY_CONTENT_LENGTH | inet::QUERY_FLAG_NUMBER,
                              &announced, &size, nullptr) != inet::QueryStatus::ok) {
            return std::nullopt;
        }
        return announced;
    }

    inet::Layer& layer_;
    inet::Handle request_;
    size_t max_body_;
    bool asked_ = false;
    std::optional<uint32_t> announced_;
    detail::ByteStore body_;
};

Text response_cookies(const Text& headers) {
    std::string cookies;
    const TextList lines = txt_split(headers, "\r\n");
    for (const Text& line : lines.items()) {
        if (txt_find(line, "Set-Cookie") == -1) {
            continue;
        }
        const Text piece = txt_find(line, ";") == -1
                               ? txt_trim(txt_substitute(line, "Set-Cookie:", Text(), std::nullopt,
                                                         std::nullopt, false))
                               : txt_trim(txt_between(line, "Set-Cookie:", ";"));
        // A piece holding a line break would carry it into the caller's
        // cookie text and from there into a later request's Cookie line.
        if (breaks_line(piece.view())) {
            continue;
        }
        cookies.append(piece.view());
        cookies.append("; ");
    }
    const Text joined(std::move(cookies));
    return txt_head(joined, txt_len(joined) - 2);
}

}  // namespace

Text header_value(const Text& text) {
    const int32_t colon = txt_find(text, ":");
    return colon == -1 ? Text() : txt_trim(txt_tail(text, txt_len(text) - colon));
}

Bytes http_fetch(const Text& url) {
    HttpFetchArgs args;
    return http_fetch(inet::platform_layer(), url, args);
}

Bytes http_fetch(const Text& url, HttpFetchArgs& args) {
    return http_fetch(inet::platform_layer(), url, args);
}

Bytes http_fetch(inet::Layer& layer, const Text& url, HttpFetchArgs& args) {
    return detail::http_fetch_bounded(layer, url, args, detail::MAX_BYTES);
}

Bytes detail::http_fetch_bounded(inet::Layer& layer, const Text& url, HttpFetchArgs& args,
                                 size_t max_body) {
    if (has_control_byte(url) || (args.cookies && breaks_line(args.cookies->view()))) {
        return Bytes();
    }
    // A port beyond 16 bits would wrap around to another port: such a URL
    // names no server, and nothing is opened for it.
    const int32_t port = url_port(url);
    if (port < 0 || port > UINT16_MAX) {
        return Bytes();
    }

    const int32_t method = args.method < 0 || args.method > 2 ? 0 : args.method;
    static constexpr std::array<const char*, 3> VERBS = {"GET", "POST", "HEAD"};
    const bool https = txt_cmp(txt_lower(txt_head(url, 5)), "https") == 0;
    const Text agent = user_agent(args.extra_headers);

    inet::Handle internet = nullptr;
    if (args.proxy.empty()) {
        internet = layer.open(or_null(agent), inet::OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    } else {
        const Text proxy = https ? args.proxy : txt_join("http=", args.proxy);
        internet = layer.open(or_null(agent), inet::OPEN_TYPE_PROXY, proxy.c_str(), "", 0);
    }
    if (internet == nullptr) {
        layer.close(internet);
        return Bytes();
    }

    const Text host = url_host(url);
    inet::Handle connection = layer.connect(internet, or_null(host), static_cast<uint16_t>(port),
                                            nullptr, nullptr, inet::SERVICE_HTTP, 0, 0);
    if (connection == nullptr) {
        layer.close(connection);
        layer.close(internet);
        return Bytes();
    }

    uint32_t flags = inet::FLAG_RELOAD | inet::FLAG_NEED_FILE;
    if (args.cookies.has_value()) {
        flags |= inet::FLAG_NO_COOKIES;
    }
    if (args.no_redirect) {
        flags |= inet::FLAG_NO_AUTO_REDIRECT;
    }
    flags |= https ? inet::FLAG_SECURE : inet::FLAG_IGNORE_REDIRECT_TO_HTTPS;
    const Text path = url_path(url);
    inet::Handle request = layer.open_request(connection, VERBS[method], or_null(path), "HTTP/1.1",
                                              nullptr, nullptr, flags, 0);
    if (request == nullptr) {
        layer.close(request);
        layer.close(connection);
        layer.close(internet);
        return Bytes();
    }

    // The header block and the body go to the layer with 32-bit lengths,
    // checked at their full width; what does not fit is not sent at all.
    const std::optional<Text> headers = header_block(args.extra_headers, url, args.cookies);
    const std::optional<uint32_t> headers_length =
        headers ? layer_length(headers->view().size()) : std::nullopt;
    bool sent = false;
    if (headers_length && method == 0) {
        static const char empty_body[1] = {'\0'};
        sent = layer.send_request(request, or_null(*headers), *headers_length, empty_body, 0);
    } else if (headers_length) {
        const Bytes from_text = args.post_bytes.empty() ? bytes_from_txt(args.post_text) : Bytes();
        const Bytes& body = args.post_bytes.empty() ? from_text : args.post_bytes;
        const std::optional<uint32_t> body_length = layer_length(body.view().size());
        sent =
            body_length && layer.send_request(request, or_null(*headers), *headers_length,
                                              body.empty() ? nullptr : body.data(), *body_length);
    }
    // A request that got no response at all (refused, unreachable, timed out
    // before any answer) is a failed fetch: nothing is read and the out
    // fields keep what the caller passed.
    if (!sent) {
        layer.close(request);
        layer.close(connection);
        layer.close(internet);
        return Bytes();
    }

    BodyAccumulator body(layer, request, max_body);
    std::array<unsigned char, READ_BLOCK> buffer{};
    uint32_t count = 0;
    bool within_bound = true;
    do {
        // A failed read reports 0 bytes and so ends the body with what had
        // arrived before it. While the body has room for a whole block, the
        // read writes straight into it.
        if (unsigned char* room = body.room_for(READ_BLOCK)) {
            layer.read(request, room, READ_BLOCK, &count);
            count = std::min<uint32_t>(count, READ_BLOCK);
            body.commit(count);
        } else {
            layer.read(request, buffer.data(), READ_BLOCK, &count);
            count = std::min<uint32_t>(count, READ_BLOCK);
            within_bound =
                body.append(std::string_view(reinterpret_cast<const char*>(buffer.data()), count));
        }
    } while (count != 0 && within_bound);

    // A request that ran out of its total time is a failed fetch, however
    // much of the body had come: the server that trickles it gets nothing
    // from the caller but the end. So is a body larger than a Bytes value
    // can hold: the rest is not read.
    if (!within_bound || layer.timed_out(request)) {
        layer.close(request);
        layer.close(connection);
        layer.close(internet);
        return Bytes();
    }

    std::optional<Text> returned_headers = response_headers(layer, request);

    layer.close(request);
    layer.close(connection);
    layer.close(internet);
    // A head larger than a text can hold is a response that cannot be
    // taken: the fetch fails and the out fields stay as they were.
    if (!returned_headers) {
        return Bytes();
    }
    args.returned_headers = std::move(*returned_headers);

    args.returned_cookies = response_cookies(args.returned_headers);
    if (args.cookies.has_value()) {
        cookie_merge(*args.cookies, args.returned_cookies);
    }
    return std::move(body).finish();
}

}  // namespace qn
