// The connectivity watch over the system's Network List Manager, as Wine offers it: the
// subscription is taken once and given back. (Wine never fires its event.)
#include <gtest/gtest.h>

#include <windows.h>

#include "common/network_watch.h"
#include "common/unique_handle.h"
#include "support/dialog_closer.h"

namespace talvoren {
namespace {

constexpr UINT backMessage = WM_APP + 9;

TEST(NetworkWatch, SubscribesOnceAndGivesTheSubscriptionBack) {
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(apartment.result()));
    const UniqueWindow window = testing::OpenOwnerWindow();
    ASSERT_TRUE(window);
    NetworkWatch watch;
    const HRESULT started = watch.Start(window.get(), backMessage);
    ASSERT_EQ(started, S_OK) << std::hex << started;
    EXPECT_TRUE(watch.Watching());
    EXPECT_EQ(watch.Start(window.get(), backMessage), S_FALSE) << "one subscription";
    watch.Stop();
    EXPECT_FALSE(watch.Watching());
    EXPECT_EQ(watch.Start(window.get(), backMessage), S_OK) << "and again after a stop";
    // A subscription alone tells nothing.
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, window.get(), backMessage, backMessage, PM_REMOVE));
}

}  // namespace
}  // namespace talvoren
