// What one keystroke on the search page costs: the key reaches the field, the page asks the
// suggestion server (on loopback) for the new text, the answer is read and the list drawn.
// Measured in CPU time of this thread (the server runs on its own thread, and the machine may be
// shared). "longest_turn_ms" is the longer of the two main-thread steps of a keystroke (typing
// and drawing; delivering the answer and drawing the list), as the median over the iterations;
// it should stay under 8 ms, half a frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adclient/core/VelmoAd.h"
#include "adclient/landing/VelmoSearchViewController.h"
#include "bench/support/ThreadTime.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"
#include "kit/ui/controls/Keyboard.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/VelmoAdTestAccess.h"

namespace {

using bench::median;
using bench::threadMilliseconds;

// A search ad whose suggestions come from `url`; its clicks are not reported.
class SearchAd : public velmo::VelmoAd {
  public:
    static std::shared_ptr<SearchAd> create(std::string url) {
        auto ad = std::shared_ptr<SearchAd>(new SearchAd);
        velmo::VelmoAdTestAccess::response(*ad).suggestionUrl = std::move(url);
        return ad;
    }
    void clickWithData(const kit::Value&) override {}

  private:
    SearchAd() : velmo::VelmoAd(0) {}
};

// Ten suggestions for any text.
std::string suggestionAnswer() {
    std::string answer = R"({"data": [)";
    for (int i = 0; i < 10; ++i) {
        answer += (i ? ", " : "") + std::string("\"pizza place number ") + std::to_string(i) + "\"";
    }
    return answer + "]}";
}

struct SearchPage {
    SearchPage() {
        server.server().Get("/suggest", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(suggestionAnswer(), "application/json");
        });
        server.start();
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        kit::Application::shared().resetForTesting();
        kit::Keyboard::shared().resetForTesting();
        host = std::make_unique<headless::HeadlessHost>();
        window = kit::Window::create(kit::Screen::main().bounds());
        window->makeKeyAndVisible();
        adView = kit::View::create(kit::Rect::make(0, 432, 320, 48));
        window->addSubview(adView);
        page = velmo::VelmoSearchViewController::create();
        page->setSearchBarHeight(48);
        page->setPlaceholderText("Search pizza");
        page->presentFromView(adView, SearchAd::create(server.url("/suggest?src=velmo")));
        kit::RunLoop::main().advance(2);
        kit::TextInput::insertText("pizz");
        kit::RunLoop::main().runUntil([&] { return page->activeSuggestionDownloadCount() == 0; },
                                      10);
        kit::Screen::main().render();
    }
    ~SearchPage() {
        if (auto onScreen = velmo::VelmoModalViewController::landingPageOnScreen()) {
            onScreen->relinquishScreen();
        }
        page.reset();
        kit::RunLoop::main().advance(5);
        host.reset();
        kit::Application::shared().resetForTesting();
    }

    LoopbackServer server;
    std::unique_ptr<headless::HeadlessHost> host;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> adView;
    std::shared_ptr<velmo::VelmoSearchViewController> page;
};

void BM_KeystrokeToSuggestionsDrawn(benchmark::State& state) {
    SearchPage scene;
    std::vector<double> longest;
    double cpu = 0;
    int keystrokes = 0;
    for (auto _ : state) {
        // Alternately adds and removes a letter ("pizza", "pizz"), so every keystroke changes the
        // text and asks for suggestions.
        double start = threadMilliseconds();
        keystrokes % 2 ? kit::TextInput::deleteBackward() : kit::TextInput::insertText("a");
        kit::Screen::main().render();
        double typed = threadMilliseconds() - start;
        double waitStart = threadMilliseconds();
        bool answered = kit::RunLoop::main().runUntil(
            [&] { return scene.page->activeSuggestionDownloadCount() == 0; }, 10);
        kit::Screen::main().render();
        double delivered = threadMilliseconds() - waitStart;
        if (!answered || !scene.page->suggestionList()) {
            state.SkipWithError("no suggestion list after the keystroke");
            break;
        }
        longest.push_back(std::max(typed, delivered));
        cpu += typed + delivered;
        ++keystrokes;
    }
    state.counters["cpu_ms_per_key"] = keystrokes ? cpu / keystrokes : 0;
    state.counters["longest_turn_ms"] = median(longest);
}
BENCHMARK(BM_KeystrokeToSuggestionsDrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
