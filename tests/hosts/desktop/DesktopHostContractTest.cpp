// The host contract, kept by the desktop host on a real display (Xvfb in CI): what it shows is
// what GTK painted, its frames come from the window's frame clock, and its pages are engine
// widgets.

#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/DesktopWebView.h"
#include "tests/hosts/HostContractTest.h"
#include "tests/support/DesktopDisplay.h"

namespace hosts::test {
namespace {

struct DesktopTraits {
    using HostType = desktop::DesktopHost;
    static constexpr bool kShowsWebViewsNatively = true;

    static void setUp() { VELMO_REQUIRE_DESKTOP_DISPLAY(); }
    static std::unique_ptr<HostType> create() { return std::make_unique<HostType>(); }
    static bool waitUntil(const std::function<bool()>& done) {
        return velmo::test::spinGLibUntil(done);
    }
    static velmo::test::Pixels shownScreen(HostType& host) {
        std::optional<velmo::test::Pixels> pixels;
        host.captureScreen([&](kit::CairoSurface surface) { pixels.emplace(surface.get()); });
        EXPECT_TRUE(waitUntil([&] { return pixels.has_value(); }));
        return pixels.value_or(velmo::test::Pixels(nullptr));
    }
    static bool showsNatively(HostType& host, kit::WebView& webView) {
        shownScreen(host);
        return gtk_widget_get_mapped(dynamic_cast<desktop::DesktopWebView&>(webView).widget());
    }
    static bool madeWebView(const kit::WebView& webView) {
        return dynamic_cast<const desktop::DesktopWebView*>(&webView);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(DesktopHostContract, HostContractTest, DesktopTraits);

}  // namespace
}  // namespace hosts::test
