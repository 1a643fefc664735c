#include "platform_traits.h"

namespace qn::test {

const PlatformTraits& platform_traits() {
    static const PlatformTraits traits{
        .follows_redirects_without_limit = false,
        .max_redirects = 20,
        .tunnel_request_carries_request_headers = false,
        .redirect_carries_credentials_elsewhere = false,
        .empty_header_value_gets_a_blank = false,
        .first_line_without_colon_drops_the_block = false,
        .keeps_response_line_without_colon = true,
        .response_line_cut = 0,
    };
    return traits;
}

}  // namespace qn::test
