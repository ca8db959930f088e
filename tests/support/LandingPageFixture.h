#pragma once

// A fixture for landing-page tests: the run loop on a manual clock, a fresh application, the
// test's web views and a URL opener that records what it is handed, installed over the hooks in
// place, and a key window covering the screen with a banner-sized ad view at its bottom, where a
// landing page is presented from. A test that overrides SetUp or TearDown calls this fixture's.
// Header-only; main thread.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/Host.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/WebView.h"

class LandingPageFixture : public ::testing::Test {
  protected:
    using WebViewFactory = std::function<std::shared_ptr<kit::WebView>(kit::Rect)>;

    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
    }
    // Keeps `withHost`, if any (its hooks are the ones in place), installs `makeWebView` and the
    // recording URL opener over the hooks in place, and shows the window with the ad view.
    void showAdView(WebViewFactory makeWebView, std::unique_ptr<hosts::Host> withHost = nullptr) {
        host = std::move(withHost);
        kit::HostHooks hooks = kit::HostHooks::current();
        hooks.makeWebView = std::move(makeWebView);
        hooks.openURL = [this](const std::string& url) { opened.push_back(url); };
        previousHooks = kit::HostHooks::install(std::move(hooks));
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        adView = kit::View::create(kit::Rect::make(0, 432, 320, 48));
        window->addSubview(adView);
    }
    // `showAdView` with web views made by `Page::create`, each one also kept in `latestPage` (a
    // shared or weak pointer through which the test drives the page).
    template <typename Page, typename Handle>
    void showAdViewKeepingPages(Handle& latestPage, std::unique_ptr<hosts::Host> withHost) {
        showAdView(
            [&latestPage](kit::Rect frame) {
                auto page = Page::create(frame);
                latestPage = page;
                return page;
            },
            std::move(withHost));
    }
    // Puts the previous hooks back before the host, whose own hooks they are, ends.
    void TearDown() override {
        kit::HostHooks::install(std::move(previousHooks));
        host.reset();
        kit::Application::shared().resetForTesting();
    }

    std::unique_ptr<hosts::Host> host;
    kit::HostHooks previousHooks;
    std::vector<std::string> opened;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> adView;
};
