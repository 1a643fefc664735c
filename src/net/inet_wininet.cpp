// The inet layer on WinINet. Each WinINet function is bound by name at its
// own first call and its address kept for the rest of the run; the calls
// pass their arguments through unchanged.
//
// WinINet has no bound on a request's total time, and a synchronous call
// blocked on a server that trickles bytes cannot be interrupted (under Wine
// not even by closing its handle). So the layer keeps the bound itself: the
// send, which waits for the response's head, runs on a helper thread that
// the caller stops waiting for at the deadline; and the body is read by a
// helper thread too, which asks only for the bytes WinINet holds and which
// the caller stops waiting for at the deadline, so that neither a server
// that trickles nor one that stops in the middle of the body and holds the
// connection can keep it.

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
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

// How long after the deadline a request's receive timeout may fire (see
// open_request).
constexpr uint64_t DEADLINE_MARGIN_MS = 1000;

// WinINet's documented defaults are set explicitly on every handle: Wine's
// WinINet otherwise waits for a silent server without end.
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

// One request's body, read ahead by a helper thread that lives as long as
// the request: the helper waits for bytes (InternetQueryDataAvailable),
// reads what WinINet then holds and queues it, up to READ_AHEAD bytes ahead
// of the caller; the caller takes from the queue and waits for it only
// until the deadline. While the body flows the caller seldom has to wait,
// so the hand-over between the threads costs little. A wait the caller
// gives up goes on in the helper until WinINet's receive timeout or the
// server ends it; the helper then ends too.
class BodyPump {
public:
    enum class Taken { bytes, end, failed, out_of_time };

    // Up to `size` bytes of the body into `buffer`, their number in
    // `*count`; or the end of the body, a failed read (once the bytes
    // before it have been taken), or the deadline.
    Taken take(HINTERNET request, Clock::time_point deadline, void* buffer, DWORD size,
               DWORD* count) {
        *count = 0;
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (!started_ && !start(request)) {
            lock.unlock();
            return read_here(request, buffer, size, count);
        }
        Shared& shared = *shared_;
        shared.caller_waiting = true;
        const bool ready = shared.data.wait_until(
            lock, deadline, [&shared] { return shared.queued() > 0 || shared.ended; });
        shared.caller_waiting = false;
        if (!ready) {
            return Taken::out_of_time;
        }
        if (shared.queued() == 0) {
            return shared.failed ? Taken::failed : Taken::end;
        }
        *count = static_cast<DWORD>(std::min<size_t>(size, shared.queued()));
        std::memcpy(buffer, shared.held.data() + shared.taken, *count);
        shared.taken += *count;
        if (shared.taken * 2 >= shared.held.size()) {
            shared.held.erase(0, shared.taken);
            shared.taken = 0;
        }
        if (shared.helper_waiting) {
            shared.room.notify_one();
        }
        return Taken::bytes;
    }

    BodyPump() = default;
    BodyPump(const BodyPump&) = delete;
    BodyPump& operator=(const BodyPump&) = delete;

    // The helper ends once it is out of its WinINet call.
    ~BodyPump() {
        const std::lock_guard<std::mutex> guard(shared_->mutex);
        shared_->quit = true;
        shared_->room.notify_all();
    }

private:
    static constexpr size_t READ_AHEAD = size_t{256} << 10;
    static constexpr DWORD CHUNK = DWORD{64} << 10;

    struct Shared {
        std::mutex mutex;
        std::condition_variable data;  // the caller waits for bytes
        std::condition_variable room;  // the helper waits for room
        std::string held;              // read ahead; the first `taken` bytes are gone
        size_t taken = 0;
        bool ended = false;
        bool failed = false;
        bool quit = false;
        bool caller_waiting = false;
        bool helper_waiting = false;
        size_t queued() const { return held.size() - taken; }
    };

    // Without a helper: one wait and one read on the caller's thread,
    // without the bound.
    static Taken read_here(HINTERNET request, void* buffer, DWORD size, DWORD* count) {
        DWORD available = 0;
        if (QN_WININET(InternetQueryDataAvailable)(request, &available, 0, 0) == FALSE) {
            return Taken::failed;
        }
        if (available > 0) {
            size = std::min(size, available);
        }
        if (QN_WININET(InternetReadFile)(request, buffer, size, count) == FALSE) {
            *count = 0;
            return Taken::failed;
        }
        return *count > 0 ? Taken::bytes : Taken::end;
    }

    // Starts the helper; called with the mutex held.
    bool start(HINTERNET request) {
        // Bound here, on the caller's thread.
        const auto query = QN_WININET(InternetQueryDataAvailable);
        const auto read = QN_WININET(InternetReadFile);
        const auto pump = [shared = shared_, query, read, request] {
            std::string chunk;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(shared->mutex);
                    shared->helper_waiting = true;
                    shared->room.wait(
                        lock, [&shared] { return shared->quit || shared->queued() < READ_AHEAD; });
                    shared->helper_waiting = false;
                    if (shared->quit) {
                        return;
                    }
                }
                // Waits for bytes, then reads those WinINet holds (at the
                // end of the data: none, and the read answers 0 at once).
                DWORD available = 0;
                BOOL ok = query(request, &available, 0, 0);
                DWORD count = 0;
                if (ok != FALSE) {
                    chunk.resize(available > 0 ? std::min(available, CHUNK) : CHUNK);
                    ok = read(request, chunk.data(), static_cast<DWORD>(chunk.size()), &count);
                }
                const std::lock_guard<std::mutex> guard(shared->mutex);
                if (ok == FALSE) {
                    shared->failed = true;
                    shared->ended = true;
                } else if (count == 0) {
                    shared->ended = true;
                } else {
                    shared->held.append(chunk.data(), std::min<size_t>(count, chunk.size()));
                }
                if (shared->caller_waiting) {
                    shared->data.notify_one();
                }
                if (shared->ended) {
                    return;
                }
            }
        };
        try {
            std::thread(pump).detach();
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
    BodyPump body;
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
        if (state == nullptr) {
            DWORD count = 0;
            const BOOL ok = QN_WININET(InternetReadFile)(native(request), buffer, size, &count);
            *bytes_read = count;
            return ok != FALSE;
        }
        if (out_of_time(*state)) {
            return false;
        }
        DWORD count = 0;
        switch (state->body.take(native(request), state->deadline, buffer, size, &count)) {
            case BodyPump::Taken::bytes:
                *bytes_read = count;
                return true;
            case BodyPump::Taken::end:
                return true;
            case BodyPump::Taken::failed:
                return false;
            case BodyPump::Taken::out_of_time:
                state->timed_out = true;
                return false;
        }
        return false;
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
