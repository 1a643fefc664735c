// A GET or HEAD sent again by hand, over a connection libcurl opens (TCP,
// proxy tunnel, TLS and its checks) and then leaves to us, for a response
// libcurl refuses: a status or header line of 100 KiB or more, a head of
// 300 KiB or more, a line without a colon, a zero byte, a Content-Length
// that is not a number, a transfer coding it cannot undo, a chunk size of
// more than sixteen digits. The response is read by ReplyReader, as WinINet
// reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "curl/handle_ptr.h"
#include "curl/reply_reader.h"
#include "curl/request_plan.h"
#include "net/inet.h"

namespace qn::inet::curl {

// The bytes of `hop` as a request written by hand: the request line, Host,
// the agent unless a line names it, the header lines as written (but those
// for a tunnelling proxy), a Content-Length for a body, the empty line and
// the body.
std::string raw_request(const HopRequest& hop);

class RawExchange {
public:
    RawExchange(HopRequest hop, const LayerOptions& options, Clock::time_point deadline);
    RawExchange(const RawExchange&) = delete;
    RawExchange& operator=(const RawExchange&) = delete;

    // Connects, sends the request and reads up to the end of the final
    // response's head; true when that head arrived.
    bool send();
    // As Transfer::read.
    bool read(void* buffer, uint32_t size, uint32_t* count);

    const std::string& head() const noexcept { return reader_.head(); }
    std::optional<uint64_t> content_length() const { return reader_.content_length(); }
    bool timed_out() const noexcept { return timed_out_; }

private:
    bool connect();
    bool send_all(const std::string& bytes);
    ReplyReader::Wait receive(char* block, size_t size, size_t* got);
    bool wait_socket(bool for_write);

    HopRequest hop_;
    const LayerOptions& options_;
    Clock::time_point deadline_;
    EasyPtr easy_;
    SlistPtr proxy_header_list_;
    ReplyReader reader_;
    bool timed_out_ = false;
};

}  // namespace qn::inet::curl
