// The request header block as http_fetch built it, turned into what the two
// senders of this backend need: libcurl's header list, whose syntax reads
// some lines as commands, and the raw bytes of a request written by hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "curl/handle_ptr.h"
#include "curl/request_plan.h"

namespace qn::inet::curl {

// The lines of a header block separated by "\r\n" (or a bare "\n"), blank
// lines left out.
std::vector<std::string> header_lines(std::string_view block);

// Whether a line names the header `name` (any letter case, then ":").
bool names_header(std::string_view line, std::string_view name);

// Whether `line` is for the proxy that tunnels `hop` (an HTTPS request
// through a proxy): a Proxy-Authorization line, which goes with the CONNECT
// and never into the tunnel, where the server would read it.
bool for_tunnel_proxy(const HopRequest& hop, std::string_view line);

// The lines of `hop` that go to its server (into the tunnel, when there is
// one), and those that go to the proxy with the CONNECT.
std::vector<std::string> server_lines(const HopRequest& hop);
std::vector<std::string> tunnel_proxy_lines(const HopRequest& hop);

// libcurl's list of `lines` as they are, for the CONNECT; null when empty.
SlistPtr curl_plain_list(const std::vector<std::string>& lines);

// How libcurl must be given `line` so that it goes on the wire as written:
// a line whose value is empty or blank is written "Name;", which libcurl
// sends as "Name:" (as "Name:" it would remove the header instead). Empty
// when libcurl cannot send the line at all: a line without a colon, or
// with nothing before it. A blank-only value goes out without its blanks.
std::string curl_spelling(std::string_view line);

// libcurl's header list for `lines`, followed by empty entries that keep
// libcurl from adding headers of its own that WinINet does not send
// (Accept, Expect: 100-continue, a form Content-Type, Proxy-Connection).
// Lines libcurl cannot send are left out.
SlistPtr curl_header_list(const std::vector<std::string>& lines);

}  // namespace qn::inet::curl
