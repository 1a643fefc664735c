#include "curl/request_headers.h"

#include "base/ascii.h"

namespace qn::inet::curl {
namespace {

// The characters libcurl skips after a colon before it decides whether a
// header has a value.
bool curl_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The lines of `hop` for the proxy that tunnels it, or those for its server.
std::vector<std::string> lines_for(const HopRequest& hop, bool tunnel_proxy) {
    std::vector<std::string> lines;
    for (const std::string& line : hop.lines) {
        if (for_tunnel_proxy(hop, line) == tunnel_proxy) {
            lines.push_back(line);
        }
    }
    return lines;
}

bool append_entry(SlistPtr& list, const char* entry) {
    curl_slist* grown = curl_slist_append(list.get(), entry);
    if (grown == nullptr) {
        return false;
    }
    static_cast<void>(list.release());
    list.reset(grown);
    return true;
}

// Appends each line as libcurl must be given it; false when memory ran out.
bool append_lines(SlistPtr& list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string spelled = curl_spelling(line);
        if (!spelled.empty() && !append_entry(list, spelled.c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> header_lines(std::string_view block) {
    std::vector<std::string> lines;
    for (std::string_view line : ascii::split_any(block, "\n")) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!ascii::trim(line, " \t").empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

bool names_header(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' && ascii::istarts_with(line, name);
}

bool for_tunnel_proxy(const HopRequest& hop, std::string_view line) {
    return hop.secure && !hop.proxy.empty() && names_header(line, "Proxy-Authorization");
}

std::vector<std::string> server_lines(const HopRequest& hop) { return lines_for(hop, false); }

std::vector<std::string> tunnel_proxy_lines(const HopRequest& hop) { return lines_for(hop, true); }

SlistPtr curl_plain_list(const std::vector<std::string>& lines) {
    SlistPtr list;
    return append_lines(list, lines) ? std::move(list) : SlistPtr();
}

std::string curl_spelling(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && curl_space(value.front())) {
        value.remove_prefix(1);
    }
    if (!value.empty()) {
        return std::string(line);
    }
    // "Name;" is libcurl's way to send an empty header; a ";" in the name
    // would end it early.
    const std::string_view name = line.substr(0, colon);
    if (name.find(';') != std::string_view::npos) {
        return {};
    }
    return std::string(name) + ";";
}

SlistPtr curl_header_list(const std::vector<std::string>& lines) {
    SlistPtr list;
    if (!append_lines(list, lines)) {
        return {};
    }
    for (const char* own : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
        if (!append_entry(list, own)) {
            return {};
        }
    }
    return list;
}

}  // namespace qn::inet::curl
