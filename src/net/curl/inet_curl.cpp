// The inet layer on libcurl. The handles mirror WinINet's: the internet
// handle keeps the agent and the proxy settings, the connection handle the
// host and port, the request handle the verb, path and flags and, once
// sent, the transfer. A response libcurl refuses before any of its body
// came (its status line, its head, its transfer coding) is fetched again by
// hand when the request may be repeated (GET and HEAD); a POST is not sent
// twice, and its refused response counts as none.

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "curl/raw_exchange.h"
#include "curl/transfer.h"
#include "net/inet.h"

namespace qn::inet {

struct HandleObject {
    enum class Kind { internet, connection, request };
    explicit HandleObject(Kind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const Kind kind;
};

namespace {

using curl::Clock;
using curl::RawExchange;
using curl::RequestPlan;
using curl::SendOutcome;
using curl::Session;
using curl::Transfer;

void ensure_curl_initialised() {
    static const bool initialised = [] {
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    static_cast<void>(initialised);
}

struct InternetObject : HandleObject {
    static constexpr Kind KIND = Kind::internet;
    InternetObject() : HandleObject(KIND) {}
    std::shared_ptr<const Session> session;
};

struct ConnectionObject : HandleObject {
    static constexpr Kind KIND = Kind::connection;
    ConnectionObject() : HandleObject(KIND) {}
    std::shared_ptr<const Session> session;
    std::string host;
    uint16_t port = 0;
};

// A request: the libcurl transfer and, when libcurl refused the final
// response's head, the exchange by hand that took its place.
struct RequestObject : HandleObject {
    static constexpr Kind KIND = Kind::request;
    RequestObject(RequestPlan plan, const LayerOptions& options)
        : HandleObject(KIND), transfer(std::move(plan), options) {}

    Transfer transfer;
    std::unique_ptr<RawExchange> raw;
    bool answered = false;

    bool timed_out() const { return raw ? raw->timed_out() : transfer.timed_out(); }
    const std::string& head() const { return raw ? raw->head() : transfer.head(); }
    std::optional<uint64_t> content_length() const {
        return raw ? raw->content_length() : transfer.content_length();
    }
};

class CurlLayer final : public Layer {
public:
    explicit CurlLayer(LayerOptions options) : options_(std::move(options)) {
        ensure_curl_initialised();
    }

    Handle open(const char* agent, uint32_t access_type, const char* proxy,
                const char* proxy_bypass, uint32_t) override {
        auto session = std::make_shared<Session>();
        if (agent != nullptr) {
            session->agent = agent;
        }
        if (access_type == OPEN_TYPE_PROXY) {
            if (proxy == nullptr || *proxy == '\0') {
                return nullptr;
            }
            session->use_proxy = true;
            session->proxy_list = proxy;
            session->proxy_bypass = proxy_bypass != nullptr ? proxy_bypass : "";
        } else if (access_type != OPEN_TYPE_DIRECT) {
            return nullptr;
        }
        auto object = std::make_unique<InternetObject>();
        object->session = std::move(session);
        return keep(std::move(object));
    }

    Handle connect(Handle internet, const char* host, uint16_t port, const char*, const char*,
                   uint32_t service, uint32_t, uintptr_t) override {
        const auto* parent = find<InternetObject>(internet);
        if (parent == nullptr || host == nullptr || *host == '\0' || service != SERVICE_HTTP) {
            return nullptr;
        }
        auto object = std::make_unique<ConnectionObject>();
        object->session = parent->session;
        object->host = host;
        object->port = port;
        return keep(std::move(object));
    }

    Handle open_request(Handle connection, const char* verb, const char* object_path, const char*,
                        const char*, const char**, uint32_t flags, uintptr_t) override {
        const auto* parent = find<ConnectionObject>(connection);
        if (parent == nullptr) {
            return nullptr;
        }
        RequestPlan plan;
        plan.session = *parent->session;
        plan.host = parent->host;
        plan.port = parent->port;
        plan.verb = verb != nullptr && *verb != '\0' ? verb : "GET";
        plan.path = object_path != nullptr && *object_path != '\0' ? object_path : "/";
        plan.flags = flags;
        return keep(std::make_unique<RequestObject>(std::move(plan), options_));
    }

    bool send_request(Handle request, const char* headers, uint32_t headers_length,
                      const void* body, uint32_t body_length) override {
        auto* object = find<RequestObject>(request);
        if (object == nullptr || object->answered) {
            return false;
        }
        const std::string_view header_text =
            headers != nullptr ? std::string_view(headers, headers_length) : std::string_view();
        const std::string_view body_bytes =
            body != nullptr ? std::string_view(static_cast<const char*>(body), body_length)
                            : std::string_view();
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(options_.total_timeout_ms);
        const SendOutcome outcome = object->transfer.send(header_text, body_bytes, deadline);
        if (outcome == SendOutcome::head_refused) {
            object->raw = std::make_unique<RawExchange>(object->transfer.hop(), options_, deadline);
            object->answered = object->raw->send();
        } else {
            object->answered = outcome == SendOutcome::answered;
        }
        return object->answered;
    }

    bool read(Handle request, void* buffer, uint32_t size, uint32_t* bytes_read) override {
        if (bytes_read == nullptr) {
            return false;
        }
        *bytes_read = 0;
        auto* object = find<RequestObject>(request);
        if (object == nullptr || !object->answered) {
            return false;
        }
        return object->raw ? object->raw->read(buffer, size, bytes_read)
                           : object->transfer.read(buffer, size, bytes_read);
    }

    QueryStatus query_info(Handle request, uint32_t info_level, void* buffer, uint32_t* length,
                           uint32_t*) override {
        const auto* object = find<RequestObject>(request);
        if (object == nullptr || length == nullptr || !object->answered) {
            return QueryStatus::failed;
        }
        if (info_level == (QUERY_CONTENT_LENGTH | QUERY_FLAG_NUMBER)) {
            const std::optional<uint64_t> announced = object->content_length();
            if (!announced || *announced > UINT32_MAX) {
                return QueryStatus::failed;
            }
            if (buffer == nullptr || *length < sizeof(uint32_t)) {
                *length = sizeof(uint32_t);
                return QueryStatus::buffer_too_small;
            }
            const auto value = static_cast<uint32_t>(*announced);
            std::memcpy(buffer, &value, sizeof value);
            *length = sizeof value;
            return QueryStatus::ok;
        }
        if (info_level != QUERY_RAW_HEADERS_CRLF) {
            return QueryStatus::failed;
        }
        const std::string& block = object->head();
        // The block and its zero byte must fit the 32-bit length; the head
        // limit keeps a real one far below it.
        if (block.size() >= UINT32_MAX) {
            return QueryStatus::failed;
        }
        const auto needed = static_cast<uint32_t>(block.size() + 1);
        if (buffer == nullptr || *length < needed) {
            *length = needed;
            return QueryStatus::buffer_too_small;
        }
        std::memcpy(buffer, block.data(), block.size());
        static_cast<char*>(buffer)[block.size()] = '\0';
        *length = static_cast<uint32_t>(block.size());
        return QueryStatus::ok;
    }

    bool close(Handle handle) override {
        std::unique_ptr<HandleObject> closed;
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto it = handles_.find(handle);
        if (it == handles_.end()) {
            return false;
        }
        closed = std::move(it->second);
        handles_.erase(it);
        return true;
    }

    bool timed_out(Handle request) override {
        const auto* object = find<RequestObject>(request);
        return object != nullptr && object->timed_out();
    }

private:
    Handle keep(std::unique_ptr<HandleObject> object) {
        Handle handle = object.get();
        const std::lock_guard<std::mutex> guard(mutex_);
        handles_.emplace(handle, std::move(object));
        return handle;
    }

    template <class T>
    T* find(Handle handle) {
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto it = handles_.find(handle);
        if (it == handles_.end() || it->second->kind != T::KIND) {
            return nullptr;
        }
        return static_cast<T*>(it->second.get());
    }

    LayerOptions options_;
    std::mutex mutex_;
    std::unordered_map<Handle, std::unique_ptr<HandleObject>> handles_;
};

}  // namespace

Layer& platform_layer() {
    static CurlLayer layer{LayerOptions{}};
    return layer;
}

std::unique_ptr<Layer> make_platform_layer(const LayerOptions& options) {
    return std::make_unique<CurlLayer>(options);
}

}  // namespace qn::inet
