// One request through libcurl, behaving as WinINet does: the request line
// "VERB target HTTP/1.1" with the path as given, the agent and the header
// lines as written and no header of libcurl's own that WinINet would not
// send, redirects followed here by WinINet's rules (libcurl's own following
// would write the first request line its own way), a receive timeout (no
// byte for that long) and a bound on the total time.
//
// Sending starts the transfer and returns once the final response's head is
// in; reading then pulls the body from libcurl as it arrives, a bounded
// amount ahead of the reader.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curl/handle_ptr.h"
#include "curl/redirect_chain.h"
#include "curl/request_plan.h"
#include "curl/response_buffer.h"
#include "net/inet.h"

namespace qn::inet::curl {

enum class SendOutcome {
    answered,  // a final response's head is in
    failed,    // no response: refused, unreachable, a refused redirect, out of time
    // libcurl refused the final response of a GET or a HEAD before any of
    // its body arrived (its status line, a header line, the head's size, its
    // transfer coding, its first chunk size); hop() can be sent again by
    // hand. A POST is never sent twice: its refused response is `failed`.
    head_refused,
};

class Transfer {
public:
    Transfer(RequestPlan plan, const LayerOptions& options);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends the request with the caller's header block and body and follows
    // its redirects. Once only.
    SendOutcome send(std::string_view headers, std::string_view body, Clock::time_point deadline);

    // The next body bytes: true with a count of 0 at the end of the body,
    // false when the transfer failed (what had arrived stays delivered).
    bool read(void* buffer, uint32_t size, uint32_t* count);

    // The final response's raw header block.
    const std::string& head() const noexcept { return head_; }
    // The final response's Content-Length, when it gives one.
    std::optional<uint64_t> content_length() const;
    bool timed_out() const noexcept { return timed_out_; }
    // The last request sent.
    const HopRequest& hop() const { return chain_->hop(); }

private:
    bool configure();
    bool start_hop();
    void drive();
    void finish(CURLcode result);
    size_t end_of_block(size_t length);

    static size_t on_header(char* data, size_t size, size_t count, void* self);
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t,
                           curl_off_t uploaded);

    const RequestPlan plan_;
    const LayerOptions& options_;
    std::optional<RedirectChain> chain_;

    EasyPtr easy_;
    MultiPtr multi_;
    SlistPtr header_list_;
    SlistPtr proxy_header_list_;
    bool added_ = false;

    // The current hop's response.
    HeadReader reader_;
    long redirect_status_ = 0;
    std::string redirect_target_;
    bool redirecting_ = false;
    bool redirect_refused_ = false;
    bool stopped_after_head_ = false;
    bool head_refused_ = false;
    bool head_too_large_ = false;
    size_t head_bytes_ = 0;  // of the current hop's heads, interim ones included
    bool done_ = false;
    CURLcode result_ = CURLE_OK;

    // The final response.
    std::string head_;
    bool final_ = false;
    BodyQueue queue_;
    bool paused_ = false;
    bool body_arrived_ = false;

    // Time: the deadline, and the last moment a byte went either way.
    Clock::time_point deadline_;
    std::chrono::milliseconds receive_timeout_;
    size_t head_limit_;
    Clock::time_point last_progress_;
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
    bool timed_out_ = false;
};

}  // namespace qn::inet::curl
