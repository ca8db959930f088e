// The desktop host on a display of scale 2 (this program runs with GDK_SCALE=2, which GTK's X11
// backend takes as every monitor's scale factor): the window has twice the pixels, kit renders at
// the window's scale, and the window shows that rendering pixel for pixel, pages placed in
// points and drawn by the engine at the same scale.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "MainInterface.h"
#include "adclient/core/VelmoView.h"
#include "hosts/desktop/DesktopHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"
#include "tests/hosts/desktop/DesktopHostFixture.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/Pixels.h"
#include "tests/support/TemporaryDocuments.h"

namespace desktop {
namespace {

using velmo::test::Pixels;
using velmo::test::spinGLibUntil;

class DesktopScaleTest : public test::DesktopHostFixture {
  protected:
    void SetUp() override {
        DesktopHostFixture::SetUp();
        velmo::VelmoView::setAdServerEndpoint("http://127.0.0.1:9/ad_source.php");
    }
    void TearDown() override {
        velmo::VelmoView::setAdServerEndpoint("");
        DesktopHostFixture::TearDown();
    }
};

TEST_F(DesktopScaleTest, TheWindowShowsKitsScaleTwoRenderingPixelForPixel) {
    auto host = std::make_unique<DesktopHost>();
    ASSERT_EQ(kit::Screen::main().scale(), 2) << "the screen follows the window's scale factor";
    auto interface = torvane::MainInterface::launch();
    Pixels shown = captureWhenPainted(*host);
    Pixels headless(kit::Screen::main().render().get());
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 960);
    EXPECT_EQ(velmo::test::differingPixels(shown, headless), 0)
        << "the window shows kit's drawing otherwise than its scale-2 rendering";

    // A page goes where its frame says, in points; the engine fills its device pixels.
    auto page = kit::WebView::create(kit::Rect::make(20, 100, 200, 120));
    page->loadHTMLString("<html><body style='margin:0;background:#ff0000'></body></html>", "");
    interface.appDelegate->window->addSubview(page);
    const std::vector<kit::Rect> pageInPixels = {kit::Rect::make(40, 200, 400, 240)};
    Pixels around(nullptr);
    // The engine paints the page on its own schedule; wait for a frame that shows it.
    spinGLibUntil(
        [&] {
            shown = captureWhenPainted(*host);
            around = Pixels(kit::Screen::main().render().get());
            return shown.at(41, 201) == 0xffff0000 && shown.at(438, 438) == 0xffff0000 &&
                   velmo::test::differingPixels(shown, around, pageInPixels) == 0;
        },
        10);
    EXPECT_EQ(shown.at(41, 201), 0xffff0000u) << "the page's top left corner";
    EXPECT_EQ(shown.at(438, 438), 0xffff0000u) << "the page's bottom right corner";
    EXPECT_EQ(velmo::test::differingPixels(shown, around, pageInPixels), 0)
        << "around the page, the window shows kit's drawing otherwise than its rendering";

    host.reset();
    EXPECT_EQ(kit::Screen::main().scale(), 1) << "the screen's scale is put back with the host";
}

}  // namespace
}  // namespace desktop
