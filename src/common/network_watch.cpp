#include "common/network_watch.h"

#include <netlistmgr.h>

#include <atomic>
#include <new>

namespace talvoren {
namespace {

bool HasInternet(NLM_CONNECTIVITY connectivity) noexcept {
    return (connectivity & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) != 0;
}

// The event sink: it only posts, on whatever thread the event comes.
class ConnectivitySink final : public INetworkListManagerEvents {
public:
    ConnectivitySink(HWND window, UINT message, bool online)
        : window_(window), message_(message), online_(online) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_INetworkListManagerEvents) {
            *object = static_cast<INetworkListManagerEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) override {
        const bool online = HasInternet(connectivity);
        const bool was = online_.exchange(online);
        if (online && !was) PostMessageW(window_, message_, 0, 0);
        return S_OK;
    }

private:
    ~ConnectivitySink() = default;

    HWND window_;
    UINT message_;
    std::atomic<bool> online_;
    std::atomic<ULONG> references_{1};
};

// Whether the internet is reachable now; unknown counts as reachable, so that only a real
// return from offline is told.
bool OnlineNow(INetworkListManager& manager) {
    NLM_CONNECTIVITY connectivity{};
    return FAILED(manager.GetConnectivity(&connectivity)) || HasInternet(connectivity);
}

}  // namespace

HRESULT NetworkWatch::Start(HWND window, UINT message) {
    if (Watching()) return S_FALSE;
    ComPtr<INetworkListManager> manager;
    HRESULT result = CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL,
                                      IID_INetworkListManager,
                                      reinterpret_cast<void**>(manager.put()));
    if (FAILED(result)) return result;
    ComPtr<IConnectionPointContainer> container;
    result = manager.get()->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(container.put()));
    if (FAILED(result)) return result;
    ComPtr<IConnectionPoint> point;
    result = container.get()->FindConnectionPoint(IID_INetworkListManagerEvents, point.put());
    if (FAILED(result)) return result;
    const ComPtr<ConnectivitySink> sink(
        new (std::nothrow) ConnectivitySink(window, message, OnlineNow(*manager.get())));
    if (!sink) return E_OUTOFMEMORY;
    DWORD cookie = 0;
    result = point.get()->Advise(sink.get(), &cookie);
    if (FAILED(result)) return result;
    point_ = std::move(point);
    cookie_ = cookie;
    return S_OK;
}

void NetworkWatch::Stop() noexcept {
    if (!point_) return;
    point_.get()->Unadvise(cookie_);
    point_.reset();
    cookie_ = 0;
}

}  // namespace talvoren
