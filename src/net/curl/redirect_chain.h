// The requests of one fetch, from the first, made from what the handles
// say, to each one a redirect leads to, by WinINet's rules: only 301, 302,
// 303, 307 and 308, only to http and https, at most 20 times; 301, 302 and
// 303 turn a request other than GET and HEAD into a GET without body; the
// caller's Cookie and Authorization lines go only to the first request's
// scheme, host and port, a Host line only to its host, a Proxy-Authorization
// line only through the first request's proxy (not direct, not to another
// proxy); and an HTTPS request is never redirected to plain HTTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curl/request_plan.h"

namespace qn::inet::curl {

// The statuses WinINet follows.
bool is_redirect(long status);

class RedirectChain {
public:
    RedirectChain(const RequestPlan& plan, std::string_view headers, std::string_view body);

    // The current request, and the URL libcurl is given for it (which
    // carries the path for libcurl's cookie store; the request line uses
    // the request's own target).
    const HopRequest& hop() const noexcept { return hop_; }
    const std::string& url() const noexcept { return url_; }

    // Where a redirect with `location` leads from the current request, for
    // http and https only.
    std::optional<std::string> target(const std::string& location) const;
    // Whether going to `target` would take an HTTPS request to plain HTTP.
    bool downgrades(std::string_view target) const;
    // Moves on to `target` after a redirect with `status`. False when the
    // chain has reached its limit or the target cannot be read.
    bool follow(long status, const std::string& target);

private:
    struct Origin {
        bool secure = false;
        std::string host;  // lower case
        uint16_t port = 0;
        bool operator==(const Origin&) const = default;
    };

    std::string proxy_for(bool secure, std::string_view host) const;

    const RequestPlan& plan_;
    std::vector<std::string> lines_;  // the caller's header lines
    Origin first_;
    std::string first_proxy_;  // empty: the first request went direct
    HopRequest hop_;
    std::string url_;
    int redirects_ = 0;
};

}  // namespace qn::inet::curl
