// Talking to the loopback test server (tools/https-test-server) from tests: a private folder
// of documents per test, per-path scripts of misbehaviour, and the log of what it was asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talvoren::testing {

// Where the server of this test run is; read from server.info (see the server's README).
struct HttpsTestServerInfo {
    std::wstring host;                     // "localhost": the name the certificate carries
    int httpsPort = 0;                     // 443
    int httpsOtherPort = 0;                // 8443, also HTTPS, for "wrong port" checks
    int httpPort = 0;                      // 80, plain HTTP
    std::filesystem::path documentRoot;    // served folder, as a Windows path
    std::filesystem::path caCertificate;   // DER of the CA the prefix trusts
};

// Null when no server runs for this build (server.info missing).
const HttpsTestServerInfo* FindHttpsTestServer();

// One request as the server saw it.
struct ServerRequest {
    std::string listener;  // "https:443", "https:8443" or "http:80"
    std::string method;
    std::string target;    // as sent, query included
    std::string range;     // the Range header, empty when none was sent
    std::uint64_t sent = 0;  // body bytes of the file written to the connection
};

// A folder of its own under the server's document root, named after a fresh GUID, so that
// tests running side by side never share paths, scripts or log lines. Removed (with its
// scripts and log lines) at the end. Fails the running test when there is no server.
class ServerSite {
public:
    ServerSite();
    ~ServerSite();
    ServerSite(const ServerSite&) = delete;
    ServerSite& operator=(const ServerSite&) = delete;

    bool available() const { return info_ != nullptr; }
    const HttpsTestServerInfo& info() const { return *info_; }

    // "/site-<guid>/name": the request path of a document.
    std::string Path(std::string_view name) const;
    // "https://localhost/site-<guid>/name".
    std::wstring Url(std::string_view name) const;
    // origin + Path(name), for addresses on other schemes, ports or with user info.
    std::wstring UrlAt(std::wstring_view origin, std::string_view name) const;

    // Writes a document; returns its file.
    std::filesystem::path Put(std::string_view name, std::string_view bytes) const;

    // Replaces the script of Path(name): stepsJson is a JSON array of steps, each used for
    // the next request(s) of that path (see the README). "[]" removes the script.
    void Script(std::string_view name, std::string_view stepsJson) const;

    // Requests of one document, or of every path under this site, in arrival order.
    std::vector<ServerRequest> Requests(std::string_view name) const;
    std::vector<ServerRequest> AllRequests() const;

    // Lowercase SHA-256 of a document, as the server computes it.
    std::wstring Sha256(std::string_view name) const;

private:
    const HttpsTestServerInfo* info_;
    std::string prefix_;  // "/site-<guid>/"
    std::filesystem::path folder_;
};

// Replaces the script of any served path (not only a site's), for documents put in place by
// other means; "[]" removes it.
void ScriptServerPath(std::string_view path, std::string_view stepsJson);
// Requests of any served path, in arrival order.
std::vector<ServerRequest> ServerRequests(std::string_view path);

// Deterministic bytes that do not repeat within the first gigabytes (xorshift).
std::string PackageBytes(std::size_t size, std::uint64_t seed = 1);

}  // namespace talvoren::testing
