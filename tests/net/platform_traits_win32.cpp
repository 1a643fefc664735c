#include "platform_traits.h"

namespace qn::test {

// Wine 8's WinINet, where the Windows tests run. Against a keep-alive server
// it followed a redirect loop for more than 422,000 rounds and never failed;
// when the server closes the connection after each redirect it fails after
// one to three thousand rounds, by a race rather than a bound. The tests'
// server ends such a loop itself.
const PlatformTraits& platform_traits() {
    static const PlatformTraits traits{
        .follows_redirects_without_limit = true,
        .max_redirects = 0,
        .tunnel_request_carries_request_headers = true,
        .redirect_carries_credentials_elsewhere = true,
        .empty_header_value_gets_a_blank = true,
        .first_line_without_colon_drops_the_block = true,
        .keeps_response_line_without_colon = false,
        .response_line_cut = 4095,
    };
    return traits;
}

}  // namespace qn::test
