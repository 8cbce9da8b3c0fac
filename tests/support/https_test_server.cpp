#include "support/https_test_server.h"

#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "support/test_support.h"

namespace talvoren::testing {
namespace {

constexpr wchar_t controlHost[] = L"127.0.0.1";
constexpr wchar_t controlPath[] = L"/__control";

std::filesystem::path ServerInfoFile() {
    wchar_t overridden[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TALVOREN_HTTPS_TEST_SERVER_INFO", overridden, MAX_PATH) > 0)
        return overridden;
    return BinaryDir().parent_path() / L"https-test-server" / L"server.info";
}

std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Request paths and the info file's short values are ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::optional<HttpsTestServerInfo> LoadServerInfo() {
    auto values = ReadKeyValues(ServerInfoFile());
    for (const char* key : {"host", "https_port", "https_other_port", "http_port", "document_root",
                            "ca_der"}) {
        if (values[key].empty()) return std::nullopt;
    }
    HttpsTestServerInfo info;
    info.host = Wide(values["host"]);
    info.httpsPort = std::atoi(values["https_port"].c_str());
    info.httpsOtherPort = std::atoi(values["https_other_port"].c_str());
    info.httpPort = std::atoi(values["http_port"].c_str());
    const auto root = DecodeUtf8(values["document_root"]);
    const auto ca = DecodeUtf8(values["ca_der"]);
    if (!root || !ca) return std::nullopt;
    info.documentRoot = *root;
    info.caCertificate = *ca;
    return info;
}

// "/site-<guid>/", lowercase.
std::string NewSitePrefix() {
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    std::string prefix = "/site-";
    for (const wchar_t c : std::wstring_view(text)) {
        if (c != L'{' && c != L'}') prefix.push_back(static_cast<char>(std::tolower(c)));
    }
    prefix.push_back('/');
    return prefix;
}

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

std::optional<std::string> TryControl(int port, const std::string& command) {
    UniqueInternetHandle session(WinHttpOpen(L"talvoren-tests", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    UniqueInternetHandle connection(
        WinHttpConnect(session.get(), controlHost, static_cast<INTERNET_PORT>(port), 0));
    if (!connection) return std::nullopt;
    UniqueInternetHandle request(WinHttpOpenRequest(connection.get(), L"POST", controlPath,
                                                    nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return std::nullopt;
    const wchar_t headers[] = L"Content-Type: application/json\r\n";
    if (!WinHttpSendRequest(request.get(), headers, static_cast<DWORD>(-1L),
                            const_cast<char*>(command.data()), static_cast<DWORD>(command.size()),
                            static_cast<DWORD>(command.size()), 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return std::nullopt;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::string body;
    char buffer[16384];
    DWORD count = 0;
    while (WinHttpReadData(request.get(), buffer, sizeof(buffer), &count) && count > 0)
        body.append(buffer, count);
    if (status != 200) {
        ADD_FAILURE() << "test server answered " << status << ": " << body;
        return std::nullopt;
    }
    return body;
}

// POSTs one command to the control endpoint; the reply body, or nothing (and a test failure).
std::optional<std::string> Control(int port, const std::string& command) {
    std::optional<std::string> reply = TryControl(port, command);
    if (!reply) ADD_FAILURE() << "the test server did not take " << command;
    return reply;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<ServerRequest> ParseLog(const std::string& text) {
    std::vector<ServerRequest> requests;
    for (const std::string& line : Split(text, '\n')) {
        if (line.empty()) continue;
        const auto fields = Split(line, '\t');
        if (fields.size() != 5) {
            ADD_FAILURE() << "unexpected log line: " << line;
            continue;
        }
        requests.push_back({fields[0], fields[1], fields[2], fields[3],
                            std::stoull(fields[4])});
    }
    return requests;
}

}  // namespace

const HttpsTestServerInfo* FindHttpsTestServer() {
    static const std::optional<HttpsTestServerInfo> info = LoadServerInfo();
    return info ? &*info : nullptr;
}

ServerSite::ServerSite() : info_(FindHttpsTestServer()), prefix_(NewSitePrefix()) {
    if (!info_) {
        ADD_FAILURE() << "no HTTPS test server for this build (" << ServerInfoFile().string()
                      << " is missing): run the tests through tools/run-tests.sh";
        return;
    }
    folder_ = info_->documentRoot / prefix_.substr(1, prefix_.size() - 2);
    std::filesystem::create_directories(folder_);
}

ServerSite::~ServerSite() {
    if (!info_) return;
    Control(info_->httpPort, "{\"op\":\"clear\",\"prefix\":" + JsonString(prefix_) + "}");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string ServerSite::Path(std::string_view name) const { return prefix_ + std::string(name); }

std::wstring ServerSite::Url(std::string_view name) const {
    return UrlAt(L"https://" + (info_ ? info_->host : std::wstring(L"localhost")), name);
}

std::wstring ServerSite::UrlAt(std::wstring_view origin, std::string_view name) const {
    return std::wstring(origin) + Wide(Path(name));
}

std::filesystem::path ServerSite::Put(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = folder_ / std::filesystem::path(Wide(std::string(name)));
    WriteFile(file, bytes);
    return file;
}


void ScriptServerPath(std::string_view path, std::string_view stepsJson) {
    if (const HttpsTestServerInfo* info = FindHttpsTestServer()) {
        Control(info->httpPort, "{\"op\":\"script\",\"path\":" + JsonString(path) +
                                    ",\"steps\":" + std::string(stepsJson) + "}");
    }
}

std::vector<ServerRequest> ServerRequests(std::string_view path) {
    const HttpsTestServerInfo* info = FindHttpsTestServer();
    if (!info) return {};
    const auto text = Control(info->httpPort, "{\"op\":\"log\",\"path\":" + JsonString(path) + "}");
    return text ? ParseLog(*text) : std::vector<ServerRequest>{};
}

void ServerSite::Script(std::string_view name, std::string_view stepsJson) const {
    if (info_) ScriptServerPath(Path(name), stepsJson);
}

std::vector<ServerRequest> ServerSite::Requests(std::string_view name) const {
    if (!info_) return {};
    const auto text =
        Control(info_->httpPort, "{\"op\":\"log\",\"path\":" + JsonString(Path(name)) + "}");
    return text ? ParseLog(*text) : std::vector<ServerRequest>{};
}

std::vector<ServerRequest> ServerSite::AllRequests() const {
    if (!info_) return {};
    const auto text =
        Control(info_->httpPort, "{\"op\":\"log\",\"prefix\":" + JsonString(prefix_) + "}");
    return text ? ParseLog(*text) : std::vector<ServerRequest>{};
}

std::wstring ServerSite::Sha256(std::string_view name) const {
    if (!info_) return {};
    const auto text =
        Control(info_->httpPort, "{\"op\":\"sha256\",\"path\":" + JsonString(Path(name)) + "}");
    return text ? Wide(text->substr(0, text->find(' '))) : std::wstring();
}

std::string PackageBytes(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (std::size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(state >> (8 * k));
    }
    return bytes;
}

}  // namespace talvoren::testing
