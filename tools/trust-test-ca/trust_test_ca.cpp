// Adds one DER certificate to the machine's Root store of the running prefix, so that WinHTTP
// trusts the loopback test server's certificate. The machine store, not the user's: tests
// that point HKEY_CURRENT_USER at a private key must still trust it.
// Usage: trust-test-ca.exe CERTIFICATE.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace talvoren {
namespace {

std::vector<BYTE> ReadAllBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int TrustCertificate(const std::filesystem::path& file) {
    const std::vector<BYTE> der = ReadAllBytes(file);
    if (der.empty()) {
        std::fwprintf(stderr, L"trust-test-ca: cannot read %ls\n", file.c_str());
        return 2;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr) {
        std::fwprintf(stderr, L"trust-test-ca: cannot open the Root store, error %lu\n",
                      GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        std::fwprintf(stderr, L"trust-test-ca: adding to Root failed, error %lu\n", error);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fwprintf(stderr, L"usage: trust-test-ca.exe CERTIFICATE.der\n");
        return 2;
    }
    return talvoren::TrustCertificate(argv[1]);
}
