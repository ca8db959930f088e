#pragma once

// A fixture for tests that make a desktop host: a fresh run loop and application around each
// test (skipped without a display), and the window's content once a frame has been painted.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "hosts/desktop/DesktopHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "tests/support/DesktopDisplay.h"
#include "tests/support/Pixels.h"

namespace desktop::test {

class DesktopHostFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
    }
    void TearDown() override {
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // The window's content (web pages included) once the frame rendered now is painted.
    velmo::test::Pixels captureWhenPainted(DesktopHost& host) {
        std::optional<velmo::test::Pixels> pixels;
        host.captureScreen([&](kit::CairoSurface surface) { pixels.emplace(surface.get()); });
        EXPECT_TRUE(velmo::test::spinGLibUntil([&] { return pixels.has_value(); }));
        return pixels.value_or(velmo::test::Pixels(nullptr));
    }
};

}  // namespace desktop::test
