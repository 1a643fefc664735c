// The inet layer on WinINet. Each WinINet function is bound by name at its
// own first call and its address kept for the rest of the run; the calls
// pass their arguments through unchanged.
//
// WinINet has no bound on a request's total time, and a synchronous call
// blocked on a server that trickles bytes cannot be interrupted (under Wine
// not even by closing its handle). So the layer keeps the bound itself: the
// send, which waits for the response's head, runs on a helper thread that
// the caller stops waiting for at the deadline; and each read asks only for
// the bytes WinINet already holds, so that it returns as soon as any byte
// has come and the deadline is looked at between reads. The one call that
// waits for more bytes runs on a helper thread too, which the caller stops
// waiting for at the deadline, so that a server that stops in the middle of
// the body and holds the connection cannot keep it.

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/dll_function.h"
#include "net/inet.h"

namespace qn::inet {

namespace {

// Each WinINet function, bound by name in "wininet.dll" at its first call.
#define QN_WININET(name) QN_DLL_FUNCTION("wininet.dll", name)

HINTERNET native(Handle handle) { return reinterpret_cast<HINTERNET>(handle); }
Handle wrap(HINTERNET handle) { return reinterpret_cast<Handle>(handle); }

using Clock = std::chrono::steady_clock;

// WinINet's documented defaults, set explicitly on every handle: Wine's
// WinINet otherwise waits for a silent server without end.
constexpr DWORD DEFAULT_CONNECT_TIMEOUT_MS = 60000;
constexpr DWORD DEFAULT_SEND_TIMEOUT_MS = 30000;
constexpr DWORD DEFAULT_RECEIVE_TIMEOUT_MS = 30000;
constexpr uint64_t DEADLINE_MARGIN_MS = 1000;

void set_timeout(HINTERNET handle, DWORD option, DWORD milliseconds) {
    QN_WININET(InternetSetOptionA)(handle, option, &milliseconds, sizeof milliseconds);
}

// The receive timeouts, both the one WinINet documents for responses and
// the one for data.
void set_receive_timeout(HINTERNET handle, DWORD milliseconds) {
    set_timeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, milliseconds);
    set_timeout(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, milliseconds);
}

// A send running on its helper thread. The helper owns copies of the
// header text and the body, so that it may outlive the caller's wait.
struct SendJob {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool ok = false;
    std::string headers;
    std::string body;
    bool body_given = false;
};

// One request's waits for more of its body, made one at a time by a helper
// thread that lives as long as the request. A wait the caller gives up at
// the deadline goes on in the helper until WinINet's receive timeout or the
// server ends it; the helper then ends too.
class BodyWaiter {
public:
    // The bytes WinINet holds once some have come (0 at the end of the
    // data), or nothing when the call failed or the deadline came first
    // (`*out_of_time` then says which).
    std::optional<DWORD> wait(HINTERNET request, Clock::time_point deadline, bool* out_of_time) {
        *out_of_time = false;
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (!started_ && !start(request)) {
            // No thread to be had: the wait runs here, without the bound.
            lock.unlock();
            DWORD available = 0;
            if (QN_WININET(InternetQueryDataAvailable)(request, &available, 0, 0) == FALSE) {
                return std::nullopt;
            }
            return available;
        }
        shared_->asked = true;
        shared_->answered = false;
        shared_->changed.notify_all();
        if (!shared_->changed.wait_until(lock, deadline, [this] { return shared_->answered; })) {
            *out_of_time = true;
            return std::nullopt;
        }
        if (!shared_->ok) {
            return std::nullopt;
        }
        return shared_->available;
    }

    BodyWaiter() = default;
    BodyWaiter(const BodyWaiter&) = delete;
    BodyWaiter& operator=(const BodyWaiter&) = delete;

    // The helper ends once it is not in a call.
    ~BodyWaiter() {
        const std::lock_guard<std::mutex> guard(shared_->mutex);
        shared_->quit = true;
        shared_->changed.notify_all();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool answered = false;
        bool quit = false;
        bool ok = false;
        DWORD available = 0;
    };

    // Starts the helper; called with the mutex held.
    bool start(HINTERNET request) {
        const auto query = QN_WININET(InternetQueryDataAvailable);  // bound on this thread
        const auto serve = [shared = shared_, query, request] {
            std::unique_lock<std::mutex> lock(shared->mutex);
            for (;;) {
                shared->changed.wait(lock, [&shared] { return shared->asked || shared->quit; });
                if (shared->quit) {
                    return;
                }
                shared->asked = false;
                lock.unlock();
                DWORD available = 0;
                const BOOL ok = query(request, &available, 0, 0);
                lock.lock();
                shared->ok = ok != FALSE;
                shared->available = available;
                shared->answered = true;
                shared->changed.notify_all();
            }
        };
        try {
            std::thread(serve).detach();
        } catch (const std::system_error&) {
            return false;
        }
        started_ = true;
        return true;
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool started_ = false;
};

// What the layer keeps for each request handle it opened.
struct RequestState {
    Clock::time_point deadline = Clock::time_point::max();
    bool timed_out = false;
    // Bytes WinINet said it holds and that have not been read yet.
    DWORD available = 0;
    BodyWaiter waiter;
};

class WininetLayer final : public Layer {
public:
    explicit WininetLayer(LayerOptions options)
        : options_(std::move(options)),
          receive_timeout_(options_.receive_timeout_ms.value_or(DEFAULT_RECEIVE_TIMEOUT_MS)) {}

    Handle open(const char* agent, uint32_t access_type, const char* proxy,
                const char* proxy_bypass, uint32_t flags) override {
        HINTERNET internet =
            QN_WININET(InternetOpenA)(agent, access_type, proxy, proxy_bypass, flags);
        if (internet != nullptr) {
            // The handles opened under this one take its timeouts.
            set_timeout(internet, INTERNET_OPTION_CONNECT_TIMEOUT,
                        options_.connect_timeout_ms.value_or(DEFAULT_CONNECT_TIMEOUT_MS));
            set_timeout(internet, INTERNET_OPTION_SEND_TIMEOUT, DEFAULT_SEND_TIMEOUT_MS);
            set_timeout(internet, INTERNET_OPTION_DATA_SEND_TIMEOUT, DEFAULT_SEND_TIMEOUT_MS);
            set_receive_timeout(internet, receive_timeout_);
        }
        return wrap(internet);
    }

    Handle connect(Handle internet, const char* host, uint16_t port, const char* user,
                   const char* password, uint32_t service, uint32_t flags,
                   uintptr_t context) override {
        return wrap(QN_WININET(InternetConnectA)(native(internet), host, port, user, password,
                                                 service, flags, context));
    }

    Handle open_request(Handle connection, const char* verb, const char* object,
                        const char* version, const char* referrer, const char** accept_types,
                        uint32_t flags, uintptr_t context) override {
        HINTERNET request = QN_WININET(HttpOpenRequestA)(native(connection), verb, object, version,
                                                         referrer, accept_types, flags, context);
        if (request != nullptr) {
            // A wait given up at the deadline ends in its helper soon
            // after it. The second of margin keeps a receive timeout that
            // fires a little early (Wine's) from ending a wait that began
            // just after the send as the end of the body before the
            // deadline has come.
            set_receive_timeout(
                request,
                static_cast<DWORD>(std::min<uint64_t>(
                    uint64_t{options_.total_timeout_ms} + DEADLINE_MARGIN_MS, receive_timeout_)));
            auto state = std::make_shared<RequestState>();
            const std::lock_guard<std::mutex> guard(mutex_);
            requests_[request] = std::move(state);
        }
        return wrap(request);
    }

    bool send_request(Handle request, const char* headers, uint32_t headers_length,
                      const void* body, uint32_t body_length) override {
        const std::shared_ptr<RequestState> state = find(request);
        if (state == nullptr) {
            return QN_WININET(HttpSendRequestA)(native(request), headers, headers_length,
                                                const_cast<void*>(body), body_length) != FALSE;
        }
        state->deadline = Clock::now() + std::chrono::milliseconds(options_.total_timeout_ms);

        auto job = std::make_shared<SendJob>();
        if (headers != nullptr) {
            job->headers.assign(headers, headers_length);
        }
        job->body_given = body != nullptr;
        if (body != nullptr) {
            job->body.assign(static_cast<const char*>(body), body_length);
        }
        const auto send = QN_WININET(HttpSendRequestA);  // bound here, on the caller's thread
        // The lengths as the caller gave them: the copies hold exactly those.
        const auto run = [job, send, handle = native(request), has_headers = headers != nullptr,
                          headers_length, body_length] {
            const BOOL ok =
                send(handle, has_headers ? job->headers.c_str() : nullptr, headers_length,
                     job->body_given ? job->body.data() : nullptr, body_length);
            const std::lock_guard<std::mutex> guard(job->mutex);
            job->done = true;
            job->ok = ok != FALSE;
            job->finished.notify_all();
        };
        try {
            std::thread(run).detach();
        } catch (const std::system_error&) {
            run();  // no thread to be had: the send runs without the bound
        }

        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->finished.wait_until(lock, state->deadline, [&job] { return job->done; })) {
            // The helper goes on until the server ends or, on Windows, until
            // closing the request handle cancels it.
            state->timed_out = true;
            return false;
        }
        return job->ok;
    }

    bool read(Handle request, void* buffer, uint32_t size, uint32_t* bytes_read) override {
        *bytes_read = 0;
        const std::shared_ptr<RequestState> state = find(request);
        if (state != nullptr) {
            if (out_of_time(*state)) {
                return false;
            }
            if (state->available == 0) {
                // Waits for the next bytes (at most WinINet's receive timeout,
                // and no longer than the deadline) and learns how many there
                // are; 0 at the end of the data.
                bool deadline_came = false;
                const std::optional<DWORD> available =
                    state->waiter.wait(native(request), state->deadline, &deadline_came);
                if (deadline_came) {
                    state->timed_out = true;
                }
                if (!available || out_of_time(*state)) {
                    return false;
                }
                state->available = *available;
            }
            if (state->available > 0) {
                size = std::min<uint32_t>(size, state->available);
            }
        }
        DWORD count = 0;
        const BOOL ok = QN_WININET(InternetReadFile)(native(request), buffer, size, &count);
        *bytes_read = count;
        if (state != nullptr) {
            state->available -= std::min<DWORD>(count, state->available);
        }
        return ok != FALSE;
    }

    QueryStatus query_info(Handle request, uint32_t info_level, void* buffer, uint32_t* length,
                           uint32_t* index) override {
        DWORD size = *length;
        DWORD position = index != nullptr ? *index : 0;
        const BOOL ok = QN_WININET(HttpQueryInfoA)(native(request), info_level, buffer, &size,
                                                   index != nullptr ? &position : nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        *length = size;
        if (index != nullptr) {
            *index = position;
        }
        if (ok) {
            return QueryStatus::ok;
        }
        return error == ERROR_INSUFFICIENT_BUFFER ? QueryStatus::buffer_too_small
                                                  : QueryStatus::failed;
    }

    bool close(Handle handle) override {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            requests_.erase(native(handle));
        }
        return QN_WININET(InternetCloseHandle)(native(handle)) != FALSE;
    }

    bool timed_out(Handle request) override {
        const std::shared_ptr<RequestState> state = find(request);
        return state != nullptr && state->timed_out;
    }

private:
    std::shared_ptr<RequestState> find(Handle request) {
        const std::lock_guard<std::mutex> guard(mutex_);
        const auto it = requests_.find(native(request));
        return it == requests_.end() ? nullptr : it->second;
    }

    static bool out_of_time(RequestState& state) {
        if (!state.timed_out && Clock::now() >= state.deadline) {
            state.timed_out = true;
        }
        return state.timed_out;
    }

    LayerOptions options_;
    DWORD receive_timeout_;
    std::mutex mutex_;
    std::unordered_map<HINTERNET, std::shared_ptr<RequestState>> requests_;
};

}  // namespace

Layer& platform_layer() {
    static WininetLayer layer{LayerOptions{}};
    return layer;
}

std::unique_ptr<Layer> make_platform_layer(const LayerOptions& options) {
    return std::make_unique<WininetLayer>(options);
}

}  // namespace qn::inet
