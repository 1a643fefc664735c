// http_fetch with a bound on the body's size below the one the 32-bit counts
// set, so that tests can reach what lies beyond the bound with small bodies.
#pragma once

#include <cstddef>

#include "net/http_fetch.h"

namespace qn::detail {

// As http_fetch, except that a body of more than `max_body` bytes (at most
// the 32-bit counts' bound) ends the fetch as one that got no response:
// empty Bytes, the out fields as the caller passed them.
Bytes http_fetch_bounded(inet::Layer& layer, const Text& url, HttpFetchArgs& args, size_t max_body);

}  // namespace qn::detail
