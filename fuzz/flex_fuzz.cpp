// Feeds arbitrary bytes as flex markup through the whole builder and onto the headless host's
// screen: the bytes are read as JSON, the markup's assets are answered from memory (solid images,
// bytes that are no image, failures) on the run loop, the built ad's view tree is drawn at a few
// animation times and tapped. The sanitizers catch any fault; the caps keep each input bounded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "hosts/headless/HeadlessHost.h"
#include "json/CJSONDeserializer.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

namespace {

class Outcome : public velmo::VelmoFlexAdDelegate {
  public:
    void flexAdDidLoad(velmo::VelmoFlexAd&) override { done = true; }
    void flexAdDidFailLoadWithError(velmo::VelmoFlexAd&, const kit::Error&) override {
        done = true;
    }
    bool done = false;
};

const std::string& pngBytes() {
    static const std::string bytes = kit::Image::render({3, 2}, [](kit::GraphicsContext& c) {
                                         c.setFillColor(kit::Color::colorWithRed(1, 0, 0, 1));
                                         c.fillRect(kit::Rect::make(0, 0, 2, 2));
                                     })->pngData();
    return bytes;
}

// Answers when the run loop calls `answer`, unless cancelled first.
class MemoryFetch : public velmo::VelmoFlexAssetFetch {
  public:
    MemoryFetch(std::string url, kit::OnceCallback<void(const std::string&)> succeeded,
                kit::OnceCallback<void(const kit::Error&)> failed)
        : url_(std::move(url)), succeeded_(std::move(succeeded)), failed_(std::move(failed)) {}

    void cancel() override {
        succeeded_ = nullptr;
        failed_ = nullptr;
    }
    void answer() {
        if (url_.starts_with("fail")) {
            std::move(failed_).run(kit::Error{"kVelmoURLDownloadErrorDomain", -4, std::nullopt});
        } else {
            std::move(succeeded_).run(url_.starts_with("junk") ? url_ : pngBytes());
        }
    }

  private:
    std::string url_;
    kit::OnceCallback<void(const std::string&)> succeeded_;
    kit::OnceCallback<void(const kit::Error&)> failed_;
};

std::shared_ptr<velmo::VelmoFlexAssetFetch> fetchFromMemory(
    const std::string& url, kit::OnceCallback<void(const std::string&)> succeeded,
    kit::OnceCallback<void(const kit::Error&)> failed) {
    auto fetch = std::make_shared<MemoryFetch>(url, std::move(succeeded), std::move(failed));
    kit::RunLoop::main().post(kit::bindWeak(fetch, &MemoryFetch::answer));
    return fetch;
}

struct Stage {
    Stage() {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        window = kit::Window::create(kit::Rect::make(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    headless::HeadlessHost host;
    std::shared_ptr<kit::Window> window;
};

// Builds the markup, draws the ad at a few moments and taps it.
void playMarkup(Stage& stage, const kit::Value& markup) {
    auto outcome = std::make_shared<Outcome>();
    auto ad = velmo::VelmoFlexAd::create(markup, outcome, std::weak_ptr<velmo::VelmoDelegate>(),
                                         kit::Rect::make(0, 0, 320, 48), &fetchFromMemory);
    auto& loop = kit::RunLoop::main();
    for (int turn = 0; turn < 4 && !outcome->done; ++turn) {
        loop.advance(0);
    }
    auto container = ad->containerView();
    stage.window->addSubview(container);
    // Only the ad's own tree is drawn: the rest of the screen is no flex code.
    kit::ViewRenderer::snapshot(*container, loop.now());
    stage.host.tap({160, 24});
    for (double step : {0.1, 0.4, 1.5}) {
        loop.advance(step);
        kit::ViewRenderer::snapshot(*container, loop.now());
    }
    container->removeFromSuperview();
}

// The font library keeps what it loads for the first text of each kind for the life of the
// process, out of reach of the leak checker: such texts are drawn once before the inputs come.
Stage* preparedStage() {
    // Nearly every input is malformed markup, which the builder reports line by line.
    kit::setLogSink([](std::string_view) {});
    auto* stage = new Stage;
    auto warmUp = velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(
        R"({"v": [{"t": "l", "x": "One line", "fs": 12},
                  {"t": "l", "x": "Two lines of text to wrap", "fs": 12, "nol": 2},
                  {"t": "l", "x": "Bold", "fn": "Helvetica-Bold", "fs": 16},
                  {"t": "l", "x": "Unknown", "fn": "NoSuchFamily"}]})",
        nullptr);
    playMarkup(*stage, *warmUp);
    return stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage* stage = preparedStage();
    auto markup = velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (markup) {
        playMarkup(*stage, *markup);
    }
    return 0;
}
