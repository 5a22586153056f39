// The connectivity check against loopback servers: a direct connect, a proxy that
// answers, a proxy that never answers (the wait is bounded), a server that refuses,
// and the forms of the proxy setting.
#include "platform/InternetCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace corvid {
namespace {

// A listening socket on 127.0.0.1; `answer` (when set) is sent after the request has
// been read, otherwise the server accepts and keeps silent until it is destroyed.
class LoopbackServer {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads
    // it back. With `listen` false the socket is closed, so a connect to that port is refused.
    explicit LoopbackServer(std::string answer = {}, bool listen = true) : answer_(std::move(answer))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        if (!listen) {
            // The port is free again: a connect to it is refused.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        ::listen(fd_, 4);
        // The serving thread starts only after listen(), so its accept() finds a listening socket.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // shutdown() makes the blocked accept() return an error so Serve ends; without it, join()
        // would wait for ever.
        stop_ = true;
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }
    std::string Request() const
    {
        std::string copy;
        // Waits only when a connection was accepted and an answer is set, that is, when Serve will
        // record a request. Otherwise it returns request_ as it stands, possibly empty.
        while (!requestDone_ && accepted_ > 0 && !answer_.empty())
            std::this_thread::yield();
        copy = request_;
        return copy;
    }

private:
    void Serve()
    {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            ++accepted_;
            if (!answer_.empty()) {
                char buffer[512];
                std::string got;
                // Reads until the blank line that ends the headers, or until the peer closes or
                // errors.
                while (got.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    got.append(buffer, size_t(n));
                }
                request_ = got;
                // requestDone_ is set after request_ is written, so Request() reads the string
                // only once it is complete.
                requestDone_ = true;
                ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                ::close(c);
            } else {
                // A silent connection stays open until Serve ends, so the client has to sit out
                // its answer wait.
                silent_.push_back(c);
            }
        }
        for (int c : silent_)
            ::close(c);
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::string answer_;
    std::thread thread_;
    // The atomics are read from the test thread while Serve writes them.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<bool> requestDone_{false};
    std::string request_;
    std::vector<int> silent_;
};

InternetCheckConfig Loopback(uint16_t port, std::string proxy = {})
{
    InternetCheckConfig config;
    config.host = "127.0.0.1";
    config.port = port;
    config.proxy = std::move(proxy);
    // A 2 s connect wait and a 300 ms answer wait keep the silent-proxy test short.
    config.connectWait = std::chrono::milliseconds(2000);
    config.answerWait = std::chrono::milliseconds(300);
    return config;
}

TEST(InternetCheck, DirectConnectSucceeds)
{
    LoopbackServer server("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_TRUE(CheckInternet(Loopback(server.Port())));
}

TEST(InternetCheck, RefusedServerWithoutProxyFails)
{
    LoopbackServer closed({}, false);
    EXPECT_FALSE(CheckInternet(Loopback(closed.Port())));
}

TEST(InternetCheck, ProxyThatAnswersSucceedsWithAnAbsoluteRequest)
{
    LoopbackServer closed({}, false);
    LoopbackServer proxy("HTTP/1.0 200 OK\r\n\r\nhello");
    EXPECT_TRUE(CheckInternet(Loopback(closed.Port(), "127.0.0.1:" + std::to_string(proxy.Port()))));
    // Through a proxy, the check sends an absolute-form HTTP/1.0 GET for /index.html on the
    // target, with no headers.
    const std::string expected =
        "GET http://127.0.0.1:" + std::to_string(closed.Port()) + "/index.html HTTP/1.0\r\n\r\n";
    EXPECT_EQ(proxy.Request(), expected);
}

TEST(InternetCheck, SilentProxyFailsAfterTheBoundedWait)
{
    LoopbackServer closed({}, false);
    LoopbackServer proxy; // accepts, never answers
    // The proxy setting here has a scheme and a trailing slash. The silent proxy is connected
    // exactly once and the check fails after the answer wait.
    EXPECT_FALSE(CheckInternet(Loopback(closed.Port(), "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/")));
    EXPECT_EQ(proxy.Accepted(), 1);
}

TEST(InternetCheck, RefusingProxyFails)
{
    LoopbackServer closed({}, false);
    LoopbackServer closedProxy({}, false);
    EXPECT_FALSE(CheckInternet(Loopback(closed.Port(), "127.0.0.1:" + std::to_string(closedProxy.Port()))));
}

TEST(InternetCheck, ProxySettingForms)
{
    const struct {
        const char* text;
        const char* host;
        uint16_t port;
        bool valid;
    } cases[] = {
        {"proxy.example:3128", "proxy.example", 3128, true},
        {"proxy.example", "proxy.example", 8080, true}, // no port: 8080
        {"http://user:pw@proxy.example:8000/", "proxy.example", 8000, true},
        {"http://proxy.example/", "proxy.example", 8080, true},
        {"proxy.example:", "", 0, false},
        {"proxy.example:99999", "", 0, false},
        {"proxy.example:80x", "", 0, false},
        {"", "", 0, false},
    };
    for (const auto& c : cases) {
        const ProxySetting p = ParseProxySetting(c.text);
        EXPECT_EQ(p.valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(p.host, c.host) << c.text;
            EXPECT_EQ(p.port, c.port) << c.text;
        }
    }
}

TEST(InternetCheck, ProxyComesFromTheEnvironment)
{
    ::setenv("http_proxy", "lower.example:1", 1);
    ::setenv("HTTP_PROXY", "upper.example:2", 1);
    // Lower-case http_proxy wins over HTTP_PROXY; the variables are process-wide and are unset
    // again before the test ends.
    EXPECT_EQ(ProxyFromEnvironment(), "lower.example:1");
    ::unsetenv("http_proxy");
    EXPECT_EQ(ProxyFromEnvironment(), "upper.example:2");
    EXPECT_EQ(DefaultCheckConfig("check.example:8081").proxy, "upper.example:2");
    ::unsetenv("HTTP_PROXY");
    EXPECT_EQ(ProxyFromEnvironment(), "");
    const InternetCheckConfig c = DefaultCheckConfig("check.example:8081");
    // DefaultCheckConfig splits "host:port"; without an argument it uses kDefaultCheckHost.
    EXPECT_EQ(c.host, "check.example");
    EXPECT_EQ(c.port, 8081);
    EXPECT_EQ(DefaultCheckConfig().host, kDefaultCheckHost);
}

} // namespace
} // namespace corvid
