// Where the two HTTP layers differ in ways the tests must know about. Each
// build links the file for its own layer.
#pragma once

#include <cstddef>

namespace qn::test {

struct PlatformTraits {
    // The Linux layer stops after this many redirects and fails the request;
    // Wine's WinINet follows a redirect loop without a limit of its own.
    bool follows_redirects_without_limit;
    int max_redirects;
    // Whether the CONNECT that opens an HTTPS tunnel through a proxy carries
    // the request's own header lines (Wine's WinINet) or not (libcurl).
    bool tunnel_request_carries_request_headers;
    // Whether the caller's Cookie and Authorization lines follow a redirect
    // to another host or port (Wine's WinINet) or not (the platform's rule,
    // kept by the Linux layer).
    bool redirect_carries_credentials_elsewhere;
    // Whether a request header line "Name:" goes out as "Name: " (Wine's
    // WinINet writes every line as name, colon, blank, value).
    bool empty_header_value_gets_a_blank;
    // Whether a request header block whose first line has no colon is left
    // out whole (Wine's WinINet) rather than that line alone (libcurl).
    bool first_line_without_colon_drops_the_block;
    // Whether a response header line without a colon stays in the raw
    // header block (Linux) or is left out (Wine).
    bool keeps_response_line_without_colon;
    // The length a response header line is cut to in the raw header block
    // (Wine: 4095 bytes); 0 when it is kept whole.
    size_t response_line_cut;
};

const PlatformTraits& platform_traits();

}  // namespace qn::test
