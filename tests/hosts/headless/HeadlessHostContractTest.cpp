// The host contract, kept by the headless host: it shows no page natively, and its frames come
// from run-loop timers on the manual clock.

#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/HeadlessWebView.h"
#include "tests/hosts/HostContractTest.h"

namespace hosts::test {
namespace {

struct HeadlessTraits {
    using HostType = headless::HeadlessHost;
    static constexpr bool kShowsWebViewsNatively = false;

    static void setUp() {}
    static std::unique_ptr<HostType> create() {
        auto host = std::make_unique<HostType>();
        host->setAutoRender(true);
        return host;
    }
    static bool waitUntil(const std::function<bool()>& done) {
        kit::RunLoop::main().advance(1);
        return done();
    }
    static velmo::test::Pixels shownScreen(HostType& host) {
        return velmo::test::Pixels(host.renderFrame().get());
    }
    static bool showsNatively(HostType&, kit::WebView&) { return false; }
    static bool madeWebView(const kit::WebView& webView) {
        return dynamic_cast<const headless::HeadlessWebView*>(&webView);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(HeadlessHostContract, HostContractTest, HeadlessTraits);

}  // namespace
}  // namespace hosts::test
