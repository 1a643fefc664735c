#include "curl/transfer.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "curl/cookie_store.h"
#include "curl/reply_reader.h"
#include "curl/request_headers.h"

namespace qn::inet::curl {
namespace {

// libcurl's receive block, and how far the body may run ahead of the reader
// before libcurl is paused. Each pause makes libcurl keep a copy of the
// block it held back, so the bound is wide enough for pauses to be rare on
// a fast connection while the queue stays a small constant.
constexpr long RECEIVE_BUFFER = 64 * 1024;
constexpr size_t QUEUE_LIMIT = 512 * 1024;
constexpr long POLL_MS = 1000;

// Host names, IPv4 addresses and bracketed IPv6 addresses; anything else
// would be read by the URL parser as more than a host.
bool plausible_host(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return ascii::is_alpha(c) || ascii::is_digit(c) || c == '.' || c == '-' || c == '_' ||
               c == '[' || c == ']' || c == ':' || byte >= 0x80;
    });
}

// libcurl's answers to a status line it refuses: a zero byte in it, a line
// too long for its buffer, no "HTTP/" at its start.
bool refuses_status_line(CURLcode result) {
    switch (result) {
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_UNSUPPORTED_PROTOCOL:
#if LIBCURL_VERSION_NUM >= 0x080600
        case CURLE_TOO_LARGE:
#endif
            return true;
        default:
            return false;
    }
}

}  // namespace

Transfer::Transfer(RequestPlan plan, const LayerOptions& options)
    : plan_(std::move(plan)),
      options_(options),
      receive_timeout_(options.receive_timeout_ms.value_or(DEFAULT_RECEIVE_TIMEOUT_MS)),
      head_limit_(options.head_limit.value_or(DEFAULT_HEAD_LIMIT)) {}

Transfer::~Transfer() {
    if (added_) {
        curl_multi_remove_handle(multi_.get(), easy_.get());
    }
}

SendOutcome Transfer::send(std::string_view headers, std::string_view body,
                           Clock::time_point deadline) {
    if (easy_ || !plausible_host(plan_.host)) {
        return SendOutcome::failed;
    }
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_ || !configure()) {
        return SendOutcome::failed;
    }
    deadline_ = deadline;
    chain_.emplace(plan_, headers, body);
    queue_.reserve(QUEUE_LIMIT + CURL_MAX_WRITE_SIZE);
    for (;;) {
        if (!start_hop()) {
            return SendOutcome::failed;
        }
        while (!final_ && !done_) {
            drive();
        }
        // The answer stands once its first body byte is in (or it has none):
        // libcurl refuses a transfer coding or a chunk size only then.
        while (final_ && !done_ && !body_arrived_) {
            drive();
        }
        if (final_ && !head_refused_) {
            return SendOutcome::answered;
        }
        if (redirecting_ && !redirect_refused_ && !timed_out_ &&
            chain_->follow(redirect_status_, redirect_target_)) {
            continue;
        }
        const std::string& verb = chain_->hop().verb;
        if (head_refused_ && (verb == "GET" || verb == "HEAD")) {
            return SendOutcome::head_refused;
        }
        return SendOutcome::failed;
    }
}

bool Transfer::configure() {
    CURL* easy = easy_.get();
    curl_easy_setopt(
        easy, CURLOPT_USERAGENT,
        plan_.session.agent ? plan_.session.agent->c_str() : static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
    }
    curl_easy_setopt(
        easy, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(options_.connect_timeout_ms.value_or(DEFAULT_CONNECT_TIMEOUT_MS)));
    // The receive timeout and the total time are kept by on_progress.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    // Proxies come from the internet handle only, never from the
    // environment; each request of the chain has the one for its scheme.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    if ((plan_.flags & FLAG_NO_COOKIES) == 0) {
        curl_easy_setopt(easy, CURLOPT_SHARE, cookie_share());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    return true;
}

// Sets the URL, proxy, header lines, method and body of the current hop and
// starts it.
bool Transfer::start_hop() {
    CURL* easy = easy_.get();
    const HopRequest& hop = chain_->hop();
    header_list_ = curl_header_list(server_lines(hop));
    // A tunnelling proxy's credentials go with the CONNECT alone (the lists
    // are kept apart).
    proxy_header_list_ = curl_plain_list(tunnel_proxy_lines(hop));
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    curl_easy_setopt(easy, CURLOPT_PROXYHEADER, proxy_header_list_.get());
    if (!header_list_) {
        return false;
    }
    // libcurl copies the texts it is given; the header list and the body
    // it uses where they are.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_.get());
    curl_easy_setopt(easy, CURLOPT_PROXY, hop.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, chain_->url().c_str());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, hop.target.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    if (!hop.has_body) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // Every other verb carries its body, an empty one included. A HEAD
        // is sent like a POST under its own name; its answer has no body,
        // which on_header tells libcurl by ending the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(hop.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.data());
        if (hop.verb != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
        }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
        timed_out_ = true;
        return false;
    }
    // on_progress ends the hop at the deadline; libcurl's own timeout, a
    // little later, only stands behind it.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()) + POLL_MS);

    reader_ = HeadReader();
    redirecting_ = false;
    redirect_refused_ = false;
    stopped_after_head_ = false;
    head_refused_ = false;
    head_too_large_ = false;
    head_bytes_ = 0;
    done_ = false;
    result_ = CURLE_OK;
    downloaded_ = 0;
    uploaded_ = 0;
    last_progress_ = Clock::now();
    added_ = curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
    return added_;
}

// Runs libcurl until something happens or a second has passed.
void Transfer::drive() {
    int running = 0;
    const size_t before = queue_.unread();
    const bool final_before = final_;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
        finish(CURLE_FAILED_INIT);
        return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            finish(message->data.result);
            return;
        }
    }
    if (queue_.unread() == before && final_ == final_before) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        const long wait = std::clamp<long>(static_cast<long>(left.count()), 1L, POLL_MS);
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr);
    }
}

void Transfer::finish(CURLcode result) {
    done_ = true;
    // A transfer ended on purpose after a head has done its work.
    result_ = stopped_after_head_ ? CURLE_OK : result;
    if (added_) {
        curl_multi_remove_handle(multi_.get(), easy_.get());
        added_ = false;
    }
    if (result_ == CURLE_OK) {
        return;
    }
    if (timed_out_ || Clock::now() >= deadline_) {
        timed_out_ = true;
    } else if (redirect_refused_ || head_too_large_ || result_ == CURLE_ABORTED_BY_CALLBACK ||
               result_ == CURLE_OPERATION_TIMEDOUT) {
        // Refused here, or silent for the receive timeout: nothing to read
        // again.
        return;
    } else if (reader_.inside_block()) {
        // The transfer broke off inside a response's head: libcurl refused
        // it (a line or a block too large, a line without a colon, a zero
        // byte, an unreadable Content-Length) or the connection broke.
        head_refused_ = true;
    } else if (!final_) {
        // A response began that libcurl refused at its status line; a
        // connection refused, broken or silent gives other codes.
        head_refused_ = refuses_status_line(result_);
    } else if (!body_arrived_ && result_ != CURLE_PARTIAL_FILE) {
        // The head was read, and the body's framing refused before a byte
        // of it came: a transfer coding libcurl cannot undo, or a chunk size
        // it cannot read.
        head_refused_ = true;
    }
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self_raw) {
    auto* self = static_cast<Transfer*>(self_raw);
    self->last_progress_ = Clock::now();
    const size_t length = size * count;
    if (self->final_) {
        return length;  // trailers after a chunked body are not headers
    }
    // However libcurl bounds a head, this hop's heads together stay within
    // the layer's limit.
    self->head_bytes_ += length;
    if (self->head_bytes_ > self->head_limit_) {
        self->head_too_large_ = true;
        return 0;
    }
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (!self->reader_.add(line)) {
        return length;
    }
    return self->end_of_block(length);
}

// A response's head is complete. A redirect that is followed ends its hop
// here; any other response of 200 and above is the final one.
size_t Transfer::end_of_block(size_t length) {
    const long status = reader_.status();
    if (status < 200) {
        reader_.take_block();
        return length;
    }
    if (is_redirect(status) && (plan_.flags & FLAG_NO_AUTO_REDIRECT) == 0) {
        if (std::optional<std::string> target = chain_->target(reader_.location())) {
            reader_.take_block();
            redirect_status_ = status;
            redirect_refused_ = chain_->downgrades(*target);
            redirect_target_ = std::move(*target);
            redirecting_ = true;
            stopped_after_head_ = !redirect_refused_;
            return 0;
        }
    }
    head_ = reader_.take_block();
    final_ = true;
    if (chain_->hop().verb == "HEAD") {
        // The answer to a HEAD has no body whatever its headers say.
        stopped_after_head_ = true;
        return 0;
    }
    return length;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self_raw) {
    auto* self = static_cast<Transfer*>(self_raw);
    const size_t length = size * count;
    self->last_progress_ = Clock::now();
    if (!self->final_) {
        return length;
    }
    self->body_arrived_ = self->body_arrived_ || length > 0;
    // The body runs ahead of the reader by a bounded amount: beyond it
    // libcurl holds the block and stops receiving until the reader has
    // taken what is queued.
    if (self->queue_.unread() >= QUEUE_LIMIT) {
        self->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->queue_.append(std::string_view(data, length));
    return length;
}

// Ends the transfer once its total time has run out, or once the
// connection has been open for the receive timeout without a byte going
// either way.
int Transfer::on_progress(void* self_raw, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded) {
    auto* self = static_cast<Transfer*>(self_raw);
    const auto now = Clock::now();
    if (now >= self->deadline_) {
        self->timed_out_ = true;
        return 1;
    }
    curl_off_t connected = 0;
    curl_easy_getinfo(self->easy_.get(), CURLINFO_PRETRANSFER_TIME_T, &connected);
    if (connected == 0 || downloaded != self->downloaded_ || uploaded != self->uploaded_ ||
        self->paused_) {
        self->downloaded_ = downloaded;
        self->uploaded_ = uploaded;
        self->last_progress_ = now;
        return 0;
    }
    return now - self->last_progress_ > self->receive_timeout_ ? 1 : 0;
}

bool Transfer::read(void* buffer, uint32_t size, uint32_t* count) {
    if (!final_) {
        return false;
    }
    for (;;) {
        if (!queue_.empty()) {
            *count = static_cast<uint32_t>(queue_.take(buffer, size));
            if (paused_ && queue_.empty()) {
                // Takes the block libcurl held back; it arrives through
                // on_body before this call returns.
                paused_ = false;
                curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
            }
            return true;
        }
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
            continue;
        }
        if (done_) {
            return result_ == CURLE_OK;
        }
        drive();
    }
}

std::optional<uint64_t> Transfer::content_length() const {
    curl_off_t length = -1;
    if (!final_ ||
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(length);
}

}  // namespace qn::inet::curl
