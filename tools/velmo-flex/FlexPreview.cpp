/*
 * Drives a flex ad through loading and display without a server. build() installs a log sink that
 * collects the builder's lines, creates the ad with this object as its delegate, and spins the
 * main run loop until a delegate callback sets finished_ or the fetch time runs out. When an
 * assets folder is given, each asset URL is answered from a file of the same name on a later
 * run-loop turn. show() then puts the container in a window and moves the run loop onto a manual
 * clock, so renderStrip() and tap() can step to chosen moments.
 */
#include "tools/velmo-flex/FlexPreview.h"

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "kit/core/Clock.h"
#include "kit/core/FileManager.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/TouchRouter.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

namespace velmo::flex_preview {

namespace {

// How long the assets may take to arrive over HTTP.
constexpr double kFetchSeconds = 30;
// Removed from the start of collected log lines, so diagnostics read without it.
constexpr std::string_view kDiagnosticPrefix = "Velmo: flex ";

// The file name an asset URL ends with, without query or fragment.
std::string fileNameOf(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    return std::string(url.substr(url.rfind('/') + 1));
}

// An asset read from the folder, answered on the next turn as a download would be.
class FolderFetch : public VelmoFlexAssetFetch, public std::enable_shared_from_this<FolderFetch> {
  public:
    FolderFetch(std::optional<std::string> bytes, std::string name,
                kit::OnceCallback<void(const std::string&)> succeeded,
                kit::OnceCallback<void(const kit::Error&)> failed)
        : bytes_(std::move(bytes)),
          name_(std::move(name)),
          succeeded_(std::move(succeeded)),
          failed_(std::move(failed)) {}

    // Posting the answer, rather than calling back at once, keeps the callbacks out of the fetcher
    // call, as a real download would.
    void answerOnNextTurn() {
        kit::RunLoop::main().post(kit::bindWeak(weak_from_this(), &FolderFetch::answer));
    }
    void cancel() override {
        succeeded_ = nullptr;
        failed_ = nullptr;
    }

  private:
    // Exactly one callback runs: success with the file's bytes when the read gave some, else
    // failure naming the file.
    void answer() {
        if (bytes_) {
            std::move(succeeded_).run(*bytes_);
        } else {
            std::move(failed_).run(kit::Error{"velmo-flex", -1, "no asset file " + name_});
        }
    }

    std::optional<std::string> bytes_;
    std::string name_;
    kit::OnceCallback<void(const std::string&)> succeeded_;
    kit::OnceCallback<void(const kit::Error&)> failed_;
};

// Used in place of HTTP. Each request reads folder/name immediately, where name is the URL's last
// path part, and answers on the next turn. A read that gives no bytes makes the fetch fail.
VelmoFlexAssetFetcher folderFetcher(const std::string& folder) {
    return [folder](const std::string& url, auto succeeded, auto failed) {
        std::string name = fileNameOf(url);
        auto fetch = std::make_shared<FolderFetch>(
            kit::FileManager::contentsAtPath(
                kit::FileManager::appendingPathComponent(folder, name)),
            name, std::move(succeeded), std::move(failed));
        fetch->answerOnNextTurn();
        return fetch;
    };
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. A shared owner is required because
// build() and show() hand out weak_from_this().
std::shared_ptr<FlexPreview> FlexPreview::create(std::string assetsFolder) {
    return std::shared_ptr<FlexPreview>(new FlexPreview(std::move(assetsFolder)));
}

// clock_ is set only by show(). Putting a real clock back undoes the manual clock it placed on the
// shared main run loop.
FlexPreview::~FlexPreview() {
    if (clock_) {
        kit::RunLoop::main().setClock(std::make_shared<kit::RealClock>());
    }
}

const kit::Value& FlexPreview::markupOf(const kit::Value& document) {
    const kit::Value* markup = document.get("markup");
    // A "markup" entry that is not a dictionary is ignored, and the whole document is used.
    return markup && markup->isDictionary() ? *markup : document;
}

bool FlexPreview::build(const kit::Value& markup) {
    // The sink is active only while the ad is created and loaded, and the previous sink is
    // restored afterwards. Lines logged in that window become diagnostics.
    auto previous = kit::setLogSink([this](std::string_view line) {
        if (line.starts_with(kDiagnosticPrefix)) {
            line.remove_prefix(kDiagnosticPrefix.size());
        }
        diagnostics_.emplace_back(line);
    });
    // An empty folder passes no fetcher, so assets come from their URLs.
    flexAd_ = VelmoFlexAd::create(markup, weak_from_this(), {}, kit::Rect{{0, 0}, kBannerSize},
                                  assetsFolder_.empty() ? nullptr : folderFetcher(assetsFolder_));
    // Fetch answers and load callbacks run on this loop, so it must turn for finished_ to change.
    kit::RunLoop::main().runUntil([this] { return finished_; }, kFetchSeconds);
    kit::setLogSink(std::move(previous));
    // A timeout becomes a failure, so callers always find a reason in failure() when build()
    // returns false.
    if (!finished_) {
        failure_ = kit::Error{"velmo-flex", -1, "the assets did not arrive in time"};
    }
    return finished_ && !failure_;
}

void FlexPreview::flexAdDidLoad(VelmoFlexAd&) {
    finished_ = true;
}

void FlexPreview::flexAdDidFailLoadWithError(VelmoFlexAd&, const kit::Error& error) {
    finished_ = true;
    failure_ = error;
}

void FlexPreview::show() {
    // Runs only once. Later calls from renderStrip() or tap() return here, so the clock and moment
    // 0 stay fixed.
    if (window_) {
        return;
    }
    auto container = flexAd_->containerView();
    container->setController(weak_from_this());
    window_ = kit::Window::create(kit::Rect{{0, 0}, kBannerSize});
    window_->addSubview(container);
    window_->makeKeyAndVisible();
    // From here on, the main loop's time moves only through advance(), which makes moments exact
    // and repeatable. firstDraw_ is moment 0.
    clock_ = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().setClock(clock_);
    firstDraw_ = clock_->now();
    kit::ViewRenderer::snapshot(*container, firstDraw_);
}

void FlexPreview::advanceTo(double moment) {
    auto& loop = kit::RunLoop::main();
    // Moments count from the first draw. A moment already passed gives a negative wait, clamped to
    // 0, so the clock never goes back. Example: firstDraw_ 100, now 101, moment 0.5 gives wait
    // -0.5 and advance(0).
    double wait = firstDraw_ + moment - loop.now();
    loop.advance(wait > 0 ? wait : 0);
}

kit::CairoSurface FlexPreview::renderStrip(const std::vector<double>& moments, double scale) {
    show();
    // Frames are stacked top to bottom. At scale 2 each frame is 640x96 and frame i starts at y =
    // 96*i; the clip keeps its drawing inside that band. int() truncates fractional sizes.
    int frameWidth = int(kBannerSize.width * scale);
    int frameHeight = int(kBannerSize.height * scale);
    auto strip = kit::CairoSurface::createImage(frameWidth, frameHeight * int(moments.size()));
    cairo_t* cr = cairo_create(strip.get());
    for (size_t index = 0; index < moments.size(); ++index) {
        advanceTo(moments[index]);
        cairo_save(cr);
        cairo_translate(cr, 0, double(frameHeight) * double(index));
        cairo_rectangle(cr, 0, 0, frameWidth, frameHeight);
        cairo_clip(cr);
        cairo_scale(cr, scale, scale);
        kit::ViewRenderer::renderTree(cr, *flexAd_->containerView(), kit::RunLoop::main().now());
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return strip;
}

std::optional<kit::Value> FlexPreview::tap(double moment, kit::Point point) {
    show();
    advanceTo(moment);
    kit::TouchRouter touches;
    touches.touchDown(point);
    touches.touchUp(point);
    // Any click the tap causes arrives through click() below. exchange hands it out and clears it,
    // so the next tap starts empty.
    return std::exchange(clickData_, std::nullopt);
}

void FlexPreview::click(VelmoSingleAdView&) {
    // A click without data is kept as an empty dictionary, so tap() still sees a click.
    clickData_ = kit::Value::dictionary({});
}

void FlexPreview::click(VelmoSingleAdView&, const kit::Value& data) {
    clickData_ = data;
}

}  // namespace velmo::flex_preview
