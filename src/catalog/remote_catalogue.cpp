#include "catalog/remote_catalogue.h"

#include <bcrypt.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/https_request.h"
#include "common/known_folder.h"
#include "common/sha256.h"
#include "common/system_time.h"
#include "common/unique_handle.h"
#include "deployment_settings.h"

namespace talvoren {
namespace {

// A read takes only what has arrived, so it may be large without ever waiting for more.
constexpr DWORD readChunkBytes = 65536;
constexpr HttpsTimeouts catalogueTimeouts{.resolveMs = 2500, .connectMs = 2500, .sendMs = 3500,
                                          .receiveMs = 3500};
constexpr std::wstring_view packageFolderMarker = L"/talvoren-games/";

// The built-in key's DER bytes; the PEM block is ours, so a failure here is a build fault.
std::vector<BYTE> PublicKeyDer() {
    const char* pem = deployment::cataloguePublicKey;
    const DWORD length = static_cast<DWORD>(std::strlen(pem));
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                              nullptr) ||
        size == 0) {
        return {};
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                              nullptr)) {
        return {};
    }
    der.resize(size);
    return der;
}

UniqueKeyHandle ImportPublicKey(const std::vector<BYTE>& der) {
    UniqueLocalMemory decoded;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(),
                             static_cast<DWORD>(der.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr,
                             decoded.put(), &size)) {
        return {};
    }
    UniqueKeyHandle key;
    if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING,
                                     static_cast<CERT_PUBLIC_KEY_INFO*>(decoded.get()), 0,
                                     nullptr, key.put())) {
        return {};
    }
    return key;
}

bool IsValidLocale(std::wstring_view name) {
    const std::wstring text(name);
    return IsValidLocaleName(text.c_str()) != FALSE;
}

bool IsBuiltInId(std::wstring_view id) { return FindBuiltInPackage(id) != nullptr; }

std::optional<std::string> ReadBody(HttpsGet& request, const WaitLimit& limit) {
    std::string body;
    for (;;) {
        const auto bytes = request.Read(readChunkBytes, limit);
        if (!bytes) return std::nullopt;
        if (bytes->empty()) return body;
        if (body.size() + bytes->size() > catalogueMaxBytes) return std::nullopt;
        body.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
}

std::optional<std::string> ReadCacheFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(catalogueMaxBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Written whole to the twin first; the cache is replaced only by a complete file.
void WriteCacheFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return;
    std::filesystem::path next = path;
    next += L".next";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return;
    }
    MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string FirstLine(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\n')));
}

// Unchanged since the last accepted one: nothing new to parse.
bool IsSameCatalogue(std::string_view body, std::string_view signatureLine) {
    return !signatureLine.empty() && body.size() > signatureLine.size() &&
           body.compare(0, signatureLine.size(), signatureLine) == 0 &&
           body[signatureLine.size()] == '\n';
}

// When the kept copy was last written; zero when that cannot be read.
std::uint64_t CacheFileTime(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return FileTimeTicks(data.ftLastWriteTime);
}

// The server confirmed the kept copy: it is as recent as now.
void StampCacheFile(const std::filesystem::path& path) {
    const UniqueKernelHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file.get(), nullptr, nullptr, &now);
}

// The server was not reached or refused: the kept copy, only while nothing was accepted in
// this run; after it, the kept copy's state again.
CatalogueRefresh FromCache(CatalogueRun& run, const std::filesystem::path& cachePath,
                           const std::atomic<bool>* stop) {
    const CatalogueState unreachable{CatalogueReach::Unreachable};
    if (!run.signatureLine.empty()) {
        if (!run.fromCache) return {unreachable};
        return {{CatalogueReach::Cached, run.cacheTime}};
    }
    if (cachePath.empty() || (stop != nullptr && *stop)) return {unreachable};
    const auto cached = ReadCacheFile(cachePath);
    if (!cached) return {unreachable};
    auto list = ParseCatalogue(*cached);
    if (!list) return {unreachable};
    run = CatalogueRun{FirstLine(*cached), true, CacheFileTime(cachePath)};
    return {{CatalogueReach::Cached, run.cacheTime}, std::move(list)};
}

}  // namespace

CatalogueSource DeploymentCatalogueSource() {
    return CatalogueSource{deployment::catalogueHost, INTERNET_DEFAULT_HTTPS_PORT,
                           catalogueRequestPath};
}

std::wstring PackageHostOrigin() {
    const std::wstring_view url = FlagshipPackage().url;
    const std::size_t at = url.find(packageFolderMarker);
    return at == std::wstring_view::npos ? std::wstring() : std::wstring(url.substr(0, at));
}

bool VerifyCatalogueSignature(std::string_view signedData, std::string_view signatureText) {
    const auto signature = DecodeStrictBase64(signatureText);
    if (!signature || signature->size() != catalogueSignatureBytes) return false;
    const std::vector<BYTE> der = PublicKeyDer();
    if (der.empty()) return false;
    Sha256 hash;
    if (!hash.Open() || !hash.Add(signedData.data(), static_cast<DWORD>(signedData.size()))) {
        return false;
    }
    auto digest = hash.Finish();
    const UniqueKeyHandle key = ImportPublicKey(der);
    if (!digest || !key) return false;
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    std::vector<UCHAR> signatureBytes(signature->begin(), signature->end());
    return BCRYPT_SUCCESS(BCryptVerifySignature(
        key.get(), &padding, digest->data(), static_cast<ULONG>(digest->size()),
        signatureBytes.data(), static_cast<ULONG>(signatureBytes.size()), BCRYPT_PAD_PKCS1));
}

HBITMAP DecodeCover(const CoverImage& cover) {
    // Every header value is the checked one: nothing of the file's header reaches GDI.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cover.width;
    info.bmiHeader.biHeight = cover.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr) return nullptr;
    std::memcpy(bits, cover.pixels.data(), cover.pixels.size());
    return bitmap.release();
}

std::unique_ptr<CatalogueEntry> ParseCatalogueLine(std::string_view line,
                                                   std::wstring_view packageHostOrigin) {
    if (packageHostOrigin.empty()) return nullptr;
    const CatalogueLineRules rules{IsValidLocale, IsBuiltInId};
    auto checked = CheckCatalogueLine(line, rules);
    if (!checked) return nullptr;
    CatalogueEntry::Fields fields;
    fields.id = std::move(checked->id);
    fields.title = std::move(checked->title);
    fields.version = std::move(checked->version);
    fields.url = std::wstring(packageHostOrigin) + std::wstring(packageFolderMarker) +
                 checked->packageFile;
    fields.sha256 = std::move(checked->sha256);
    fields.exePath = std::move(checked->program);
    fields.packageSize = checked->packageSize;
    fields.installSize = checked->installSize;
    fields.languages = std::move(checked->languages);
    if (checked->cover) {
        fields.cover = DecodeCover(*checked->cover);
        if (fields.cover == nullptr) return nullptr;
        fields.coverField = std::move(checked->coverField);
    }
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

std::optional<CatalogueList> ParseCatalogue(std::string_view bytes) {
    const auto parts = SplitCatalogueFile(bytes);
    if (!parts || !VerifyCatalogueSignature(parts->signedData, parts->signature)) {
        return std::nullopt;
    }
    const std::wstring origin = PackageHostOrigin();
    CatalogueList list;
    for (const std::string_view line : parts->entryLines) {
        auto entry = ParseCatalogueLine(line, origin);
        if (!entry) return std::nullopt;
        for (const auto& earlier : list) {
            if (earlier->id == entry->id) return std::nullopt;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

std::optional<std::string> FetchCatalogue(const CatalogueSource& source,
                                          const std::atomic<bool>* stop) {
    const WaitLimit limit = LimitFromNow(catalogueFetchLimitMs, stop);
    const UniqueInternetHandle session = OpenHttpsSession(catalogueUserAgent, catalogueTimeouts);
    if (!session) return std::nullopt;
    const UniqueInternetHandle connection(
        WinHttpConnect(session.get(), source.host.c_str(), source.port, 0));
    if (!connection) return std::nullopt;
    HttpsGet request(connection.get(), source.path, WINHTTP_FLAG_REFRESH,
                     WINHTTP_OPTION_REDIRECT_POLICY_NEVER, catalogueTimeouts);
    if (!request.Send(L"", limit) || request.StatusCode() != 200u) return std::nullopt;
    return ReadBody(request, limit);
}

std::filesystem::path CatalogueCachePath() {
    const std::filesystem::path client = ClientDataFolder();
    return client.empty() ? client : client / catalogueCacheName;
}

std::optional<CatalogueList> RefreshCatalogue(std::string& signatureLine,
                                              const CatalogueSource& source,
                                              const std::filesystem::path& cachePath,
                                              const std::atomic<bool>* stop) {
    CatalogueRun run{signatureLine};
    CatalogueRefresh refresh = RefreshCatalogue(run, source, cachePath, stop);
    signatureLine = std::move(run.signatureLine);
    return std::move(refresh.list);
}

CatalogueRefresh RefreshCatalogue(CatalogueRun& run, const CatalogueSource& source,
                                  const std::filesystem::path& cachePath,
                                  const std::atomic<bool>* stop) {
    if (const auto body = FetchCatalogue(source, stop)) {
        if (IsSameCatalogue(*body, run.signatureLine)) {
            run.fromCache = false;
            if (!cachePath.empty()) StampCacheFile(cachePath);
            return {};
        }
        if (auto list = ParseCatalogue(*body)) {
            run = CatalogueRun{FirstLine(*body)};
            if (!cachePath.empty()) WriteCacheFile(cachePath, *body);
            return {{}, std::move(list)};
        }
    }
    return FromCache(run, cachePath, stop);
}

}  // namespace talvoren
