#include "curl/request_headers.h"

#include "base/ascii.h"

namespace qn::inet::curl {
namespace {

// The characters libcurl skips after a colon before it decides whether a
// header has a value.
bool curl_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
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

std::vector<std::string> server_lines(const HopRequest& hop) {
    std::vector<std::string> lines;
    for (const std::string& line : hop.lines) {
        if (!for_tunnel_proxy(hop, line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> tunnel_proxy_lines(const HopRequest& hop) {
    std::vector<std::string> lines;
    for (const std::string& line : hop.lines) {
        if (for_tunnel_proxy(hop, line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

SlistPtr curl_plain_list(const std::vector<std::string>& lines) {
    SlistPtr list;
    for (const std::string& line : lines) {
        const std::string spelled = curl_spelling(line);
        if (spelled.empty()) {
            continue;
        }
        curl_slist* grown = curl_slist_append(list.get(), spelled.c_str());
        if (grown == nullptr) {
            return {};
        }
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return list;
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
    const auto append = [&list](const char* entry) {
        curl_slist* grown = curl_slist_append(list.get(), entry);
        if (grown == nullptr) {
            return false;
        }
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    };
    for (const std::string& line : lines) {
        const std::string spelled = curl_spelling(line);
        if (!spelled.empty() && !append(spelled.c_str())) {
            return {};
        }
    }
    for (const char* own : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
        if (!append(own)) {
            return {};
        }
    }
    return list;
}

}  // namespace qn::inet::curl
