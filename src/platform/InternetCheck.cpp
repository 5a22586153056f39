/*
 * Checks whether the internet can be reached, first by a direct TCP connect to the check host,
 * then by an absolute-form HTTP request through the environment's proxy. Every socket is
 * non-blocking, and each wait is a poll bounded by a deadline. Socket owns each descriptor and
 * closes it on every early return.
 */
#include "platform/InternetCheck.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#include <utility>

namespace corvid {

namespace {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Gives the milliseconds left until the deadline, clamped at 0. A passed deadline then makes poll
// return at once rather than wait forever on a negative timeout. Retries after EINTR also keep the
// same deadline.
int RemainingMs(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Connects to one address within the wait; the socket stays non-blocking.
Socket ConnectOne(const addrinfo& a, std::chrono::milliseconds wait)
{
    Socket s(::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol));
    if (!s.Valid())
        return {};
    if (::connect(s.Fd(), a.ai_addr, a.ai_addrlen) == 0)
        return s;
    // Any error other than EINPROGRESS means this address failed outright. With EINPROGRESS the
    // handshake is under way, and its end shows as writability.
    if (errno != EINPROGRESS)
        return {};
    const auto until = std::chrono::steady_clock::now() + wait;
    pollfd p{s.Fd(), POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, RemainingMs(until));
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return {};
    int error = 0;
    socklen_t length = sizeof error;
    // Writability alone is not success: SO_ERROR holds the connect's result (ECONNREFUSED, say),
    // and any nonzero value rejects the socket.
    if (::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return {};
    return s;
}

// Resolves the host and tries each of its addresses until a connect succeeds.
Socket Connect(const std::string& host, uint16_t port, std::chrono::milliseconds wait)
{
    addrinfo hints{};
    // AF_UNSPEC yields both IPv4 and IPv6 addresses. Each address gets its own connect wait, so a
    // host with three addresses can take three waits.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return {};
    Socket s;
    for (addrinfo* a = list; a && !s.Valid(); a = a->ai_next)
        s = ConnectOne(*a, wait);
    ::freeaddrinfo(list);
    return s;
}

bool SendAll(int fd, const std::string& text, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; send fails with EPIPE instead and
        // the function returns false.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, RemainingMs(until)) <= 0)
            return false;
    }
    return true;
}

} // namespace

ProxySetting ParseProxySetting(std::string_view text)
{
    ProxySetting out;
    if (const size_t scheme = text.find("://"); scheme != std::string_view::npos)
        text.remove_prefix(scheme + 3);
    if (const size_t path = text.find('/'); path != std::string_view::npos)
        text = text.substr(0, path);
    if (const size_t user = text.rfind('@'); user != std::string_view::npos)
        text.remove_prefix(user + 1);
    const size_t colon = text.find(':');
    out.host = std::string(text.substr(0, colon));
    out.port = kDefaultProxyPort;
    if (colon != std::string_view::npos) {
        const std::string port(text.substr(colon + 1));
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // The whole text after the colon must be a decimal number from 1 to 65535. "proxy:",
        // "proxy:0" and "proxy:80x" each give an empty, invalid setting.
        if (port.empty() || !end || *end != 0 || value <= 0 || value > 65535)
            return {};
        out.port = uint16_t(value);
    }
    // With no colon the port stays 8080; an empty host, as from an empty text, leaves the setting
    // invalid.
    out.valid = !out.host.empty();
    return out;
}

std::string ProxyFromEnvironment()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return {};
}

InternetCheckConfig DefaultCheckConfig(std::string_view host)
{
    InternetCheckConfig config;
    if (!host.empty()) {
        // The last colon splits host from port, so "host:8443" gives port 8443. A port outside
        // 1..65535 keeps 80, though the host is still cut at the colon.
        const size_t colon = host.rfind(':');
        config.host = std::string(host.substr(0, colon));
        if (colon != std::string_view::npos) {
            const long port = std::strtol(std::string(host.substr(colon + 1)).c_str(), nullptr, 10);
            if (port > 0 && port <= 65535)
                config.port = uint16_t(port);
        }
    }
    config.proxy = ProxyFromEnvironment();
    return config;
}

bool CheckInternet(const InternetCheckConfig& config)
{
    if (Connect(config.host, config.port, config.connectWait).Valid())
        return true;
    const ProxySetting proxy = ParseProxySetting(config.proxy);
    if (!proxy.valid)
        return false;
    Socket s = Connect(proxy.host, proxy.port, config.connectWait);
    if (!s.Valid())
        return false;
    // An HTTP/1.0 request in absolute form for the server's index page.
    std::string host = config.host;
    if (config.port != 80)
        host += ":" + std::to_string(config.port);
    const std::string request = "GET http://" + host + "/index.html HTTP/1.0\r\n\r\n";
    if (!SendAll(s.Fd(), request, config.connectWait))
        return false;
    pollfd p{s.Fd(), POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + config.answerWait;
    int r;
    do {
        r = ::poll(&p, 1, RemainingMs(until));
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    // Any answer of at least one byte counts, whatever its status. A closed connection (0 bytes),
    // a timeout or an error counts as no internet.
    char answer[256];
    ssize_t n;
    do {
        n = ::recv(s.Fd(), answer, sizeof answer, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace corvid
