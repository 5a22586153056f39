// Whether the internet can be reached: a TCP connect to port 80 of a public web
// server, else an HTTP request through the proxy of the environment (http_proxy or
// HTTP_PROXY, "host:port"). Every connect and the wait for the proxy's answer are
// bounded, so a check ends within a few of those bounds even when nothing answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvid {

// The public host the viewer checks by default.
inline constexpr const char* kDefaultCheckHost = "tile.openstreetmap.org";
// A proxy setting without a port uses this one.
inline constexpr uint16_t kDefaultProxyPort = 8080;

struct ProxySetting {
    std::string host;
    uint16_t port = 0;
    bool valid = false;
};

// "host:port", "host" (port 8080), "http://host:port/" (scheme, user and path are
// dropped); an empty text or a bad port gives an invalid setting.
ProxySetting ParseProxySetting(std::string_view text);

// The proxy of the environment: http_proxy, else HTTP_PROXY; "" when neither is set.
std::string ProxyFromEnvironment();

struct InternetCheckConfig {
    std::string host = kDefaultCheckHost; // the public web server
    uint16_t port = 80;
    std::string proxy;                    // as in http_proxy; "" for none
    std::chrono::milliseconds connectWait{5000};
    std::chrono::milliseconds answerWait{5000}; // the proxy's answer
};

// A check with the default host, the given public host ("host" or "host:port") and
// the environment's proxy.
InternetCheckConfig DefaultCheckConfig(std::string_view host = {});

// True when the public server accepted a connection, or when the proxy answered
// a request for the server's "/index.html" with at least one byte.
bool CheckInternet(const InternetCheckConfig& config);

} // namespace corvid
