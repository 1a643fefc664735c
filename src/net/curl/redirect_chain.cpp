#include "curl/redirect_chain.h"

#include <curl/curl.h>

#include <cstdlib>

#include "base/ascii.h"
#include "curl/handle_ptr.h"
#include "curl/proxy_rules.h"
#include "curl/request_headers.h"
#include "net/inet.h"
#include "net/uri_reference.h"

namespace qn::inet::curl {
namespace {

constexpr int MAX_REDIRECTS = 20;

// WinINet escapes blanks in the object path and sends everything else as
// given, the fragment included.
std::string request_target(std::string_view path) {
    return percent_encode(path, [](unsigned char byte) { return byte == ' '; });
}

// Percent-escapes the bytes a URL parser may refuse (bytes of 0x80 and above,
// control bytes, blanks).
std::string url_safe(std::string_view path) {
    return percent_encode(path, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) {
        return std::nullopt;
    }
    const CurlText text(raw);
    return std::string(text.get());
}

}  // namespace

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectChain::RedirectChain(const RequestPlan& plan, std::string_view headers,
                             std::string_view body)
    : plan_(plan), lines_(header_lines(headers)) {
    const bool secure = (plan.flags & FLAG_SECURE) != 0;
    const uint16_t port = plan.port != 0 ? plan.port : (secure ? 443 : 80);
    first_ = Origin{secure, ascii::to_lower(plan.host), port};
    hop_.secure = secure;
    hop_.host = plan.host;
    hop_.port = port;
    hop_.verb = plan.verb;
    hop_.agent = plan.session.agent;
    hop_.lines = lines_;
    hop_.has_body = plan.verb != "GET";
    hop_.body.assign(hop_.has_body ? body : std::string_view());
    hop_.proxy = proxy_for(secure, plan.host);
    first_proxy_ = hop_.proxy;
    hop_.target = request_target(plan.path);
    if (!hop_.proxy.empty() && !secure) {
        // A proxy gets the absolute URL in the request line.
        hop_.target = "http://" + authority(plan.host, port, false) + hop_.target;
    }
    url_ = secure ? "https://" : "http://";
    url_ += plan.host;
    url_ += ':';
    url_ += std::to_string(port);
    const std::string path = plan.path.substr(0, plan.path.find('#'));
    if (path.empty() || path.front() != '/') {
        url_ += '/';
    }
    url_ += url_safe(path);
}

std::string RedirectChain::proxy_for(bool secure, std::string_view host) const {
    if (!plan_.session.use_proxy || bypasses_proxy(plan_.session.proxy_bypass, host)) {
        return {};
    }
    return curl::proxy_for(plan_.session.proxy_list, secure ? "https" : "http");
}

std::optional<std::string> RedirectChain::target(const std::string& location) const {
    if (location.empty()) {
        return std::nullopt;
    }
    const UrlPtr url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, url_.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME, 0);
    if (!scheme || (!ascii::iequals(*scheme, "http") && !ascii::iequals(*scheme, "https"))) {
        return std::nullopt;
    }
    return url_part(url.get(), CURLUPART_URL, 0);
}

bool RedirectChain::downgrades(std::string_view target) const {
    return hop_.secure && ascii::istarts_with(target, "http:");
}

bool RedirectChain::follow(long status, const std::string& target) {
    if (redirects_ == MAX_REDIRECTS) {
        return false;
    }
    const UrlPtr url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const auto scheme = url_part(url.get(), CURLUPART_SCHEME, 0);
    const auto host = url_part(url.get(), CURLUPART_HOST, 0);
    const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto path = url_part(url.get(), CURLUPART_PATH, CURLU_URLENCODE);
    if (!scheme || !host || !port || !path) {
        return false;
    }
    const auto query = url_part(url.get(), CURLUPART_QUERY, 0);
    const Origin origin{ascii::iequals(*scheme, "https"), ascii::to_lower(*host),
                        static_cast<uint16_t>(std::atoi(port->c_str()))};

    ++redirects_;
    url_ = target;
    if ((status == 301 || status == 302 || status == 303) && hop_.verb != "GET" &&
        hop_.verb != "HEAD") {
        hop_.verb = "GET";
        hop_.has_body = false;
        hop_.body.clear();
    }
    hop_.secure = origin.secure;
    hop_.host = *host;
    hop_.port = origin.port;
    hop_.proxy = proxy_for(origin.secure, *host);
    hop_.target = *path + (query ? "?" + *query : "");
    if (!hop_.proxy.empty() && !origin.secure) {
        hop_.target = "http://" + authority(*host, origin.port, false) + hop_.target;
    }
    const bool other_origin = origin != first_;
    const bool other_host = origin.host != first_.host;
    const bool other_proxy = hop_.proxy != first_proxy_;
    hop_.lines.clear();
    for (const std::string& line : lines_) {
        if ((other_origin &&
             (names_header(line, "Cookie") || names_header(line, "Authorization"))) ||
            (other_host && names_header(line, "Host")) ||
            (other_proxy && names_header(line, "Proxy-Authorization"))) {
            continue;
        }
        hop_.lines.push_back(line);
    }
    return true;
}

}  // namespace qn::inet::curl
