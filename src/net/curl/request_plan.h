// What the libcurl backend knows about one request: where the handles say
// it goes, and each hop of it as it went on the wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn::inet::curl {

using Clock = std::chrono::steady_clock;

// What an internet handle holds for the requests made under it.
struct Session {
    std::optional<std::string> agent;  // absent: no User-Agent of the layer's own
    bool use_proxy = false;
    std::string proxy_list;    // WinINet's syntax
    std::string proxy_bypass;  // WinINet's syntax
};

// The request as its internet, connection and request handles describe it.
struct RequestPlan {
    Session session;
    std::string host;
    uint16_t port = 0;  // 0: the scheme's default
    std::string verb;
    std::string path;  // the object path as given
    uint32_t flags = 0;
};

// One request of a redirect chain, as sent: enough to write it again by
// hand.
struct HopRequest {
    bool secure = false;
    std::string host;
    uint16_t port = 0;  // the port connected to, never 0
    std::string verb;
    std::string target;  // the request target as on the request line
    std::optional<std::string> agent;
    std::vector<std::string> lines;  // the caller's header lines this hop carries
    std::string proxy;               // empty: a direct connection
    bool has_body = false;           // every verb but GET carries its body, an empty one too
    std::string body;
};

// "host", or "host:port" when the port is not the scheme's default: the
// Host line's value and the authority of an absolute request target.
inline std::string authority(std::string_view host, uint16_t port, bool secure) {
    std::string text(host);
    if (port != (secure ? 443 : 80)) {
        text += ':';
        text += std::to_string(port);
    }
    return text;
}

}  // namespace qn::inet::curl
