#pragma once

// A fixture for tests of what the screen shows: the run loop on a manual clock, a fresh
// application, a headless host (which installs its hooks and renders on demand) and a key window
// covering the screen, at scale 1 after each test. A test that overrides SetUp or TearDown calls
// this fixture's. Header-only; main thread.

#include <gtest/gtest.h>

#include <memory>

#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

class HeadlessWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        host = std::make_unique<headless::HeadlessHost>();
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        host.reset();
        kit::Screen::main().setScale(1);
        kit::Application::shared().resetForTesting();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    std::unique_ptr<headless::HeadlessHost> host;
    std::shared_ptr<kit::Window> window;
};
