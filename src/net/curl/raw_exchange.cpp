#include "curl/raw_exchange.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "curl/request_headers.h"

namespace qn::inet::curl {
namespace {

long milliseconds_until(Clock::time_point when) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count());
}

}  // namespace

std::string raw_request(const HopRequest& hop) {
    std::string bytes = hop.verb + " " + hop.target + " HTTP/1.1\r\n";
    bytes += "Host: ";
    bytes += authority(hop.host, hop.port, hop.secure);
    bytes += "\r\n";
    const auto named = [&hop](std::string_view name) {
        return std::any_of(hop.lines.begin(), hop.lines.end(),
                           [name](const std::string& line) { return names_header(line, name); });
    };
    if (hop.agent && !named("User-Agent")) {
        bytes += "User-Agent: " + *hop.agent + "\r\n";
    }
    for (const std::string& line : server_lines(hop)) {
        bytes += line + "\r\n";
    }
    if (hop.has_body && !named("Content-Length")) {
        bytes += "Content-Length: " + std::to_string(hop.body.size()) + "\r\n";
    }
    bytes += "\r\n";
    bytes += hop.body;
    return bytes;
}

RawExchange::RawExchange(HopRequest hop, const LayerOptions& options, Clock::time_point deadline)
    : hop_(std::move(hop)),
      options_(options),
      deadline_(deadline),
      reader_([this](char* block, size_t size, size_t* got) { return receive(block, size, got); },
              hop_.verb == "HEAD", options.head_limit.value_or(DEFAULT_HEAD_LIMIT)) {}

bool RawExchange::connect() {
    easy_.reset(curl_easy_init());
    if (!easy_) {
        return false;
    }
    CURL* easy = easy_.get();
    const std::string url = std::string(hop_.secure ? "https://" : "http://") + hop_.host + ":" +
                            std::to_string(hop_.port) + "/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXY, hop_.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    proxy_header_list_ = curl_plain_list(tunnel_proxy_lines(hop_));
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxy_header_list_.get());
    const long left = milliseconds_until(deadline_);
    if (left <= 0) {
        timed_out_ = true;
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(left, static_cast<long>(options_.connect_timeout_ms.value_or(
                                        DEFAULT_CONNECT_TIMEOUT_MS))));
    if (curl_easy_perform(easy) != CURLE_OK) {
        timed_out_ = Clock::now() >= deadline_;
        return false;
    }
    return true;
}

// Waits until the connection can be read (or written), for at most the
// receive timeout and the time left.
bool RawExchange::wait_socket(bool for_write) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD) {
        return false;
    }
    const long left = milliseconds_until(deadline_);
    if (left <= 0) {
        timed_out_ = true;
        return false;
    }
    const long receive = options_.receive_timeout_ms.value_or(DEFAULT_RECEIVE_TIMEOUT_MS);
    pollfd entry{socket, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, receive)));
    if (ready <= 0) {
        timed_out_ = Clock::now() >= deadline_;
        return false;
    }
    return true;
}

bool RawExchange::send_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        size_t sent = 0;
        const CURLcode result =
            curl_easy_send(easy_.get(), bytes.data() + done, bytes.size() - done, &sent);
        if (result == CURLE_AGAIN) {
            if (!wait_socket(true)) {
                return false;
            }
            continue;
        }
        if (result != CURLE_OK) {
            return false;
        }
        done += sent;
    }
    return true;
}

// Hands the reader what the connection has, waiting for it when nothing is
// there yet.
ReplyReader::Wait RawExchange::receive(char* block, size_t size, size_t* got) {
    using Wait = ReplyReader::Wait;
    // A server that floods bytes never makes the connection wait, so the
    // deadline is looked at here as well.
    if (Clock::now() >= deadline_) {
        timed_out_ = true;
        return Wait::failed;
    }
    for (;;) {
        *got = 0;
        const CURLcode result = curl_easy_recv(easy_.get(), block, size, got);
        if (result == CURLE_AGAIN) {
            if (!wait_socket(false)) {
                return Wait::failed;
            }
            continue;
        }
        if (result != CURLE_OK) {
            return Wait::failed;
        }
        return *got == 0 ? Wait::closed : Wait::data;
    }
}

bool RawExchange::send() {
    if (!connect() || !send_all(raw_request(hop_))) {
        return false;
    }
    return reader_.read_head();
}

bool RawExchange::read(void* buffer, uint32_t size, uint32_t* count) {
    return reader_.read(buffer, size, count);
}

}  // namespace qn::inet::curl
