// HTTPS through the Linux layer against a local TLS server whose
// certificate, made for 127.0.0.1 when the test starts, the test trusts
// through the layer's options; the system's store does not know it.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/owned.h"
#include "loopback_server.h"
#include "loopback_socket.h"
#include "net/http_fetch.h"

namespace qn {
namespace {

// A self-signed certificate for the IP address 127.0.0.1.
struct TestCertificate {
    Owned<EVP_PKEY, EVP_PKEY_free> key;
    Owned<X509, X509_free> cert;
};

TestCertificate make_certificate() {
    TestCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.cert.reset(X509_new());
    X509* cert = made.cert.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Quennick test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, made.key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, made.key.get(), EVP_sha256());
    return made;
}

constexpr const char* SECRET_PAGE =
    "HTTP/1.1 200 OK\r\nSet-Cookie: tls=1; Secure\r\nContent-Length: 6\r\n\r\nsecret";

// Answers each TLS connection's one request with a fixed reply and keeps
// the request's raw bytes.
class TlsServer {
public:
    explicit TlsServer(const TestCertificate& certificate, std::string reply = SECRET_PAGE)
        : context_(SSL_CTX_new(TLS_server_method())), reply_(std::move(reply)) {
        SSL_CTX_use_certificate(context_.get(), certificate.cert.get());
        SSL_CTX_use_PrivateKey(context_.get(), certificate.key.get());
        listener_ = test::listen_loopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~TlsServer() {
        stop_ = true;
        thread_.join();
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> requests() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stop_) {
            test::Socket connection = test::accept_within(listener_, 50);
            if (!connection.valid()) {
                continue;
            }
            Owned<SSL, SSL_free> ssl(SSL_new(context_.get()));
            SSL_set_fd(ssl.get(), static_cast<int>(connection.native()));
            if (SSL_accept(ssl.get()) != 1) {
                continue;  // the client refused the certificate
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                const std::lock_guard<std::mutex> guard(mutex_);
                requests_.push_back(request);
            }
            SSL_write(ssl.get(), reply_.data(), static_cast<int>(reply_.size()));
            SSL_shutdown(ssl.get());
        }
    }

    Owned<SSL_CTX, SSL_CTX_free> context_;
    std::string reply_;
    test::Socket listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

class HttpsOverLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ca_file_ = std::filesystem::temp_directory_path() /
                   ("qn-net-test-ca-" + std::to_string(::getpid()) + ".pem");
        FILE* file = std::fopen(ca_file_.c_str(), "w");
        ASSERT_NE(file, nullptr);
        PEM_write_X509(file, certificate_.cert.get());
        std::fclose(file);
    }
    void TearDown() override { std::filesystem::remove(ca_file_); }

    TestCertificate certificate_ = make_certificate();
    std::filesystem::path ca_file_;
};

TEST_F(HttpsOverLoopback, TrustedCertificateGivesThePage) {
    TlsServer server(certificate_);
    inet::LayerOptions options;
    options.ca_file = ca_file_.string();
    const auto layer = inet::make_platform_layer(options);
    const std::string url = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/secure";
    HttpFetchArgs args;
    args.cookies = Text();
    EXPECT_EQ(http_fetch(*layer, url, args).view(), "secret");
    EXPECT_EQ(args.returned_headers.str(),
              "HTTP/1.1 200 OK\r\nSet-Cookie: tls=1; Secure\r\nContent-Length: 6\r\n\r\n");
    EXPECT_EQ(args.cookies->str(), "tls=1");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /secure HTTP/1.1");
    EXPECT_NE(requests[0].find("\r\nReferer: " + url + "\r\n"), std::string::npos);
}

// An HTTPS request is never redirected to plain HTTP, where its cookie and
// Referer would go out in clear text: the send fails, as when no response
// came. The other way round is followed.
TEST_F(HttpsOverLoopback, RedirectToPlainHttpIsRefused) {
    test::LoopbackServer plain([](const test::Request& request, size_t) {
        return test::http_reply(request, "200 OK", {}, "in clear text");
    });
    TlsServer server(certificate_, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                                       std::to_string(plain.port()) +
                                       "/clear\r\nContent-Length: 0\r\n\r\n");
    inet::LayerOptions options;
    options.ca_file = ca_file_.string();
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text("s=1");
    args.returned_headers = "before";
    EXPECT_TRUE(http_fetch(*layer, "https://127.0.0.1:" + std::to_string(server.port()) + "/", args)
                    .empty());
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_EQ(args.cookies->str(), "s=1");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(plain.request_count(), 0u);
}

TEST_F(HttpsOverLoopback, RedirectFromPlainHttpIsFollowed) {
    TlsServer server(certificate_);
    test::LoopbackServer plain([&server](const test::Request& request, size_t) {
        return test::http_reply(
            request, "302 Found",
            {"Location: https://127.0.0.1:" + std::to_string(server.port()) + "/secure"}, "");
    });
    inet::LayerOptions options;
    options.ca_file = ca_file_.string();
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text();  // keeps the page's cookie out of the process's store
    EXPECT_EQ(http_fetch(*layer, plain.url("/start"), args).view(), "secret");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A plain-HTTP fetch through a proxy that a redirect sends to HTTPS goes
// direct (the proxy is for plain HTTP only): the Proxy-Authorization line
// written for the proxy stays behind, as the Cookie and Authorization lines
// do, while the caller's other lines follow.
TEST_F(HttpsOverLoopback, RedirectThatLeavesTheProxyDropsProxyAuthorization) {
    TlsServer server(certificate_);
    test::LoopbackServer proxy([&server](const test::Request& request, size_t) {
        return test::http_reply(
            request, "302 Found",
            {"Location: https://127.0.0.1:" + std::to_string(server.port()) + "/secure"}, "");
    });
    inet::LayerOptions options;
    options.ca_file = ca_file_.string();
    const auto layer = inet::make_platform_layer(options);
    HttpFetchArgs args;
    args.cookies = Text("c=1");
    args.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    args.extra_headers =
        "Proxy-Authorization: Basic cHJveHk=\r\nAuthorization: Basic eA==\r\nX-Keep: 1";
    // Port 9 has no listener: only the proxy can answer.
    EXPECT_EQ(http_fetch(*layer, "http://127.0.0.1:9/start", args).view(), "secret");
    const std::vector<test::Request> proxied = proxy.requests();
    ASSERT_EQ(proxied.size(), 1u);
    EXPECT_EQ(proxied[0].header("Proxy-Authorization"), "Basic cHJveHk=");
    const std::vector<std::string> direct = server.requests();
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].find("Proxy-Authorization"), std::string::npos) << direct[0];
    EXPECT_EQ(direct[0].find("Authorization"), std::string::npos) << direct[0];
    EXPECT_EQ(direct[0].find("Cookie"), std::string::npos) << direct[0];
    EXPECT_NE(direct[0].find("\r\nX-Keep: 1\r\n"), std::string::npos) << direct[0];
}

TEST_F(HttpsOverLoopback, UnknownCertificateIsRefused) {
    TlsServer server(certificate_);
    HttpFetchArgs args;
    args.returned_headers = "before";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/secure";
    EXPECT_TRUE(http_fetch(url, args).empty());
    EXPECT_EQ(args.returned_headers.str(), "before");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qn
