/*
 * Turns an ad's decoded markup into a native view tree inside one container view. `create` stores
 * the markup and runs `buildFlexAd`, which checks the "$" asset dictionary, starts one fetch per
 * entry that has a "u" string, and sets up the container's touch settings. When the last fetch
 * succeeds, or none was started, `assetsDidFinishLoading` builds the "v" elements and tells the
 * delegate the ad loaded; the first fetch failure cancels the rest and reports the failure
 * instead. Each build spends per-ad budgets for elements, drawn pixels and animation values, and
 * reports what it skips or clamps through `diagnostics_`. Publisher colours live in one
 * process-wide cache that every flex ad shares.
 */
#include "adclient/flex/VelmoFlexAd.h"

#include <cmath>

#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoFlexElementKind.h"
#include "adclient/flex/VelmoFlexMarkupAnimations.h"
#include "adclient/flex/VelmoFlexMarkupReader.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/Image.h"

namespace velmo {

namespace {

// A touchable area with either side below this many points is replaced by the container's bounds.
constexpr double kMinimumTouchableSide = 44.0;

// An asset fetch over HTTP: the download's outcome goes straight to the fetch's callbacks, and
// cancelling the fetch cancels the download, which drops them.
class DownloadFetch : public VelmoFlexAssetFetch {
  public:
    // The download starts before the constructor returns, and each callback is moved into the
    // matching selector of the download.
    DownloadFetch(const std::string& url, kit::OnceCallback<void(const std::string&)> succeeded,
                  kit::OnceCallback<void(const kit::Error&)> failed)
        : download_(VelmoURLDownload::create()) {
        download_->setSuccessSelector(
            [done = std::move(succeeded)](VelmoURLDownload& download) mutable {
                // A copy: the callee cancels the fetch, which drops the download's data.
                std::string bytes = download.data().value_or("");
                std::move(done).run(bytes);
            });
        download_->setFailureSelector(
            [done = std::move(failed)](VelmoURLDownload& download) mutable {
                // A failure that carries no error of its own reaches the callback as
                // ConnectionFailed in the download's domain.
                std::move(done).run(download.error().value_or(kit::Error{
                    kVelmoURLDownloadErrorDomain, VelmoURLDownload::ConnectionFailed, {}}));
            });
        download_->loadContentsOfURLAtString(url);
    }
    // Destroying the fetch also cancels it, so dropping the last reference is enough to silence
    // its callbacks.
    ~DownloadFetch() override { cancel(); }

    void cancel() override {
        // `exchange` makes a repeated cancel do nothing: `downloadDidSucceed` cancels a fetch that
        // has already answered, and the destructor then calls cancel once more.
        if (auto download = std::exchange(download_, nullptr)) {
            download->cancel();
        }
    }

  private:
    std::shared_ptr<VelmoURLDownload> download_;
};

// The fetcher used when `create` is given an empty one.
std::shared_ptr<VelmoFlexAssetFetch> fetchOverHTTP(
    const std::string& url, kit::OnceCallback<void(const std::string&)> succeeded,
    kit::OnceCallback<void(const kit::Error&)> failed) {
    return std::make_shared<DownloadFetch>(url, std::move(succeeded), std::move(failed));
}

struct PublisherColors {
    std::optional<kit::Color> primaryText, secondaryText, adBackground;
};

// A function-local static, so every flex ad in the process reads and fills the same colours until
// `resetPublisherColorsForTesting` clears them.
PublisherColors& publisherColors() {
    static PublisherColors colors;
    return colors;
}

// The cached colour, else the delegate's answer (when it has one) or the default, cached when
// it is a colour.
std::optional<kit::Color> publisherColor(
    std::optional<kit::Color>& cache, const std::shared_ptr<VelmoDelegate>& delegate,
    std::optional<std::optional<kit::Color>> (VelmoDelegate::*ask)(), kit::Color fallback) {
    if (cache) {
        return cache;
    }
    std::optional<std::optional<kit::Color>> answer;
    if (delegate) {
        answer = ((*delegate).*ask)();
    }
    // A delegate that does not implement the operation, or one that is already gone, caches the
    // fallback. A delegate that answers "no colour" leaves the cache empty, so it is asked again
    // on the next call.
    cache = answer ? *answer : std::optional(fallback);
    return cache;
}

// Gives the key's value only when it is a string, so callers need a single null check for both a
// missing key and a wrong type.
const kit::Value* stringValue(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isString() ? value : nullptr;
}

// The frame of "f", kept within a drawable size: frames come from strangers.
kit::Rect boundedFrame(const VelmoFlexMarkupReader& keys) {
    // Sizes are clamped to plus or minus kMaxViewSide, so a width of 10000 becomes 4096; NaN and
    // infinities become 0.
    auto side = [](double value) {
        return std::isfinite(value)
                   ? std::clamp(value, -VelmoFlexAd::kMaxViewSide, VelmoFlexAd::kMaxViewSide)
                   : 0.0;
    };
    auto place = [](double value) {
        // Positions may reach 64 times the side limit, which is 262144 points either way.
        double limit = 64 * VelmoFlexAd::kMaxViewSide;
        return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0;
    };
    kit::Rect frame = keys.rect("f", kit::Rect{});
    kit::Rect bounded = kit::Rect::make(place(frame.x()), place(frame.y()), side(frame.width()),
                                        side(frame.height()));
    // The whole rectangle is compared, so one report covers any number of clamped parts.
    if (!(bounded == frame)) {
        keys.report("f", "frame out of range, clamped");
    }
    return bounded;
}

}  // namespace

VelmoFlexAd::VelmoFlexAd(std::weak_ptr<VelmoFlexAdDelegate> delegate,
                         std::weak_ptr<VelmoDelegate> velmoDelegate, kit::Rect frame,
                         VelmoFlexAssetFetcher fetcher)
    : delegate_(std::move(delegate)),
      velmoDelegate_(std::move(velmoDelegate)),
      containerView_(VelmoFlexAdContainerView::create(frame)),
      fetcher_(fetcher ? std::move(fetcher) : VelmoFlexAssetFetcher(&fetchOverHTTP)) {}

VelmoFlexAd::~VelmoFlexAd() {
    cancelDownloads();
}

std::shared_ptr<VelmoFlexAd> VelmoFlexAd::create(const kit::Value& markup,
                                                 std::weak_ptr<VelmoFlexAdDelegate> delegate,
                                                 std::weak_ptr<VelmoDelegate> velmoDelegate,
                                                 kit::Rect frame, VelmoFlexAssetFetcher fetcher) {
    // The ad is placed in a shared_ptr before it is built, because building calls shared_from_this
    // and weak_from_this, which need an owning pointer to exist.
    auto flexAd = std::shared_ptr<VelmoFlexAd>(
        new VelmoFlexAd(std::move(delegate), std::move(velmoDelegate), frame, std::move(fetcher)));
    flexAd->decodedMarkup_ = markup;
    flexAd->buildFlexAd();
    return flexAd;
}

void VelmoFlexAd::buildFlexAd() {
    // Keeps the ad alive while delegate callbacks run, in case the delegate drops its last
    // reference during the call.
    auto protect = shared_from_this();
    VelmoFlexMarkupReader document(&*decodedMarkup_, VelmoFlexMarkupPath(), diagnostics_);
    const kit::Value* assets = document.get("$");
    // A missing "$" is fine; a "$" that is present but not a dictionary fails the whole ad with
    // code -1.
    if (assets && !assets->isDictionary()) {
        document.report("$", "not a dictionary, ad failed");
        didFailWithError(kit::Error{kVelmoFlexAdErrorDomain, -1, std::nullopt});
        return;
    }
    // More than kMaxAssets entries fails the ad before any download is started.
    if (assets && assets->size() > kMaxAssets) {
        document.report("$", "asset limit " + std::to_string(kMaxAssets) + " exceeded, ad failed");
        didFailWithError(kit::Error{kVelmoFlexAdErrorDomain, -1, std::nullopt});
        return;
    }
    if (assets) {
        startDownloads(*assets);
    }
    // This runs after the fetches are started; that order holds because a fetcher never answers
    // before it returns.
    setUpContainer(document);
    // Entries that start no download would leave the ad waiting for ever: finish at once.
    if (downloads_.empty()) {
        assetsDidFinishLoading();
    }
}

void VelmoFlexAd::startDownloads(const kit::Value& assets) {
    VelmoFlexMarkupPath document;
    VelmoFlexMarkupPath assetsAt = document.key("$");
    for (const auto& entry : assets.entries()) {
        const kit::Value* url =
            entry.value.isDictionary() ? stringValue(entry.value, "u") : nullptr;
        if (url) {
            startDownload(std::string(entry.key.asString()), std::string(url->asString()));
        } else {
            diagnostics_.report(assetsAt.key(entry.key.asString()), "no URL, skipped");
        }
    }
}

void VelmoFlexAd::setUpContainer(const VelmoFlexMarkupReader& document) {
    // The `!(>=)` form also rejects NaN. The replacement is reported only when "ta" was given as a
    // readable rectangle, so leaving the key out stays silent.
    kit::Rect area = document.rect("ta", kit::Rect{});
    if (!(area.width() >= kMinimumTouchableSide) || !(area.height() >= kMinimumTouchableSide)) {
        const kit::Value* given = document.get("ta");
        if (given && VelmoFlexMarkupValues::readRect(*given)) {
            document.report("ta", "under " + std::to_string(int(kMinimumTouchableSide)) +
                                      " points, the container's bounds used");
        }
        area = containerView_->bounds();
    }
    containerView_->setTouchableArea(area);
    containerView_->setInitialTouchIgnoreDuration(document.number("itid", 0.0f));
    containerView_->setUseCATransaction(document.boolean("ucat", true));
}

void VelmoFlexAd::startDownload(const std::string& name, const std::string& url) {
    // Both callbacks hold only a weak reference to the ad. The success callback also carries the
    // asset name, so the answer can be matched to its entry in `downloads_`.
    downloads_[name] =
        fetcher_(url, kit::bindWeak(weak_from_this(), &VelmoFlexAd::downloadDidSucceed, name),
                 kit::bindWeak(weak_from_this(), &VelmoFlexAd::downloadDidFail));
}

void VelmoFlexAd::downloadDidSucceed(const std::string& name, const std::string& bytes) {
    auto protect = shared_from_this();
    // An answer for a name that is no longer running, for example after `cancelDownloads`, is
    // ignored.
    auto it = downloads_.find(name);
    if (it == downloads_.end()) {
        return;
    }
    // The fetch is taken out of the map before it is cancelled, so the emptiness check below sees
    // the final count.
    auto fetch = std::move(it->second);
    downloads_.erase(it);
    assets_[name] = bytes;
    fetch->cancel();
    if (downloads_.empty()) {
        assetsDidFinishLoading();
    }
}

void VelmoFlexAd::downloadDidFail(const kit::Error& error) {
    auto protect = shared_from_this();
    // Cancelling the other fetches means no later answer follows, and the delegate hears only this
    // one failure.
    cancelDownloads();
    didFailWithError(error);
}

void VelmoFlexAd::cancelDownloads() {
    // The map is moved out before cancelling, so `downloads_` is already empty while the fetches
    // are cancelled; `clear` makes the moved-from map certainly empty.
    auto running = std::move(downloads_);
    downloads_.clear();
    for (auto& [name, fetch] : running) {
        fetch->cancel();
    }
}

void VelmoFlexAd::didFailWithError(const kit::Error& error) {
    auto protect = shared_from_this();
    diagnostics_.finish();
    if (auto target = delegate_.lock()) {
        target->flexAdDidFailLoadWithError(*this, error);
    }
}

void VelmoFlexAd::assetsDidFinishLoading() {
    auto protect = shared_from_this();
    // The budgets start again at zero for this build.
    elementsBuilt_ = 0;
    pixelsSpent_ = 0;
    animationValuesSpent_ = 0;
    auto views = viewsFromArray(decodedMarkup_ ? decodedMarkup_->get("v") : nullptr,
                                VelmoFlexMarkupPath(), 0);
    for (auto& view : views) {
        containerView_->addSubview(view);
    }
    // The element limit is reported once here, however many arrays were cut short.
    reportElementLimit();
    diagnostics_.finish();
    cancelDownloads();
    assets_.clear();
    decodedAssets_.clear();
    // Once the markup, asset bytes and decoded images are dropped, a second call would build no
    // elements.
    decodedMarkup_.reset();
    if (auto target = delegate_.lock()) {
        target->flexAdDidLoad(*this);
    }
}

std::vector<std::shared_ptr<kit::View>> VelmoFlexAd::viewsFromArray(
    const kit::Value* array, const VelmoFlexMarkupPath& holder, size_t depth) {
    std::vector<std::shared_ptr<kit::View>> views;
    if (!array) {
        return views;
    }
    if (!array->isArray()) {
        diagnostics_.report(holder.key("v"), "not an array, ignored");
        return views;
    }
    // At kMaxNestingDepth the whole array is reported and dropped rather than built.
    if (depth >= kMaxNestingDepth) {
        diagnostics_.report(holder.key("v"),
                            VelmoFlexDiagnostics::limitReached("nesting", kMaxNestingDepth,
                                                               array->size(), "element"));
        return views;
    }
    for (size_t i = 0; i < array->size(); ++i) {
        // Once 2000 elements are built, the rest of this array is counted and skipped. With 1998
        // built and five entries left, the first two are built and the last three are skipped;
        // enclosing arrays stop at the same check on their next entry.
        if (elementsBuilt_ >= kMaxElements) {
            skipOverElementLimit(holder, i, array->size() - i);
            break;
        }
        if (auto view = viewFromDictionary((*array)[i], holder.item("v", i), depth)) {
            views.push_back(std::move(view));
        }
    }
    return views;
}

std::shared_ptr<kit::View> VelmoFlexAd::viewFromDictionary(const kit::Value& item,
                                                           const VelmoFlexMarkupPath& where,
                                                           size_t depth) {
    if (!item.isDictionary()) {
        diagnostics_.report(where, "not a dictionary, skipped");
        return nullptr;
    }
    const kit::Value* type = stringValue(item, "t");
    if (!type) {
        diagnostics_.report(where, "no element type, skipped");
        return nullptr;
    }
    // Counted before the kind check, so unknown types and elements later refused by the budget
    // still use up the element limit.
    ++elementsBuilt_;
    const VelmoFlexElementKind* kind = VelmoFlexElementKind::find(type->asString());
    if (!kind) {
        diagnostics_.report(
            where,
            "unknown element type " + VelmoFlexDiagnostics::quoted(type->asString()) + ", skipped");
        return nullptr;
    }
    VelmoFlexMarkupReader keys(&item, where, diagnostics_);
    kit::Rect frame = boundedFrame(keys);
    // Budgeted kinds spend their frame area. One clamped 4096 x 4096 frame is 16777216, which is
    // the entire kMaxDrawnPixels, so every budgeted element after it is skipped. `abs` covers
    // clamped negative sizes.
    if (kind->drawing == VelmoFlexElementKind::Drawing::Budgeted &&
        !spendPixels(std::abs(frame.width() * frame.height()))) {
        keys.report("over the drawing budget, skipped");
        return nullptr;
    }
    std::shared_ptr<VelmoFlexAdViewProtocol> element = kind->build({keys, frame, *this, depth});
    if (!element) {
        return nullptr;
    }
    applyCommonKeys(*element, keys, *kind);
    kit::View* view = &element->view();
    // The aliasing constructor returns the view pointer while sharing ownership of the element, so
    // the element lives as long as its view.
    return std::shared_ptr<kit::View>(std::move(element), view);
}

void VelmoFlexAd::applyCommonKeys(VelmoFlexAdViewProtocol& element,
                                  const VelmoFlexMarkupReader& keys,
                                  const VelmoFlexElementKind& kind) {
    element.view().setBackgroundColor(keys.color("bgc", kit::Color::clear()));
    // Any value of "cav" marks the element; a later element with "cav" replaces an earlier one.
    if (keys.get("cav")) {
        containerView_->setClickAnimationView(element.view().shared_from_this());
    }
    applyAnimations(element, keys);
    if (const kit::Value* tag = keys.string("ut")) {
        element.setUiTag(std::string(tag->asString()));
    }
    // Only kinds whose touches are recorded get the container.
    if (kind.touches == VelmoFlexElementKind::Touches::Recorded) {
        element.setContainerView(containerView_);
    }
}

void VelmoFlexAd::applyAnimations(VelmoFlexAdViewProtocol& element,
                                  const VelmoFlexMarkupReader& keys) {
    const kit::Value* animations = keys.array("a");
    if (!animations) {
        return;
    }
    if (!spendAnimationValues(*animations)) {
        keys.report("a", "over the animation budget, skipped");
        return;
    }
    element.setAnimation(VelmoFlexMarkupAnimations::animationGroupFromArray(
        *animations, keys.dictionary("ag"), keys));
}

void VelmoFlexAd::skipOverElementLimit(const VelmoFlexMarkupPath& holder, size_t index,
                                       size_t count) {
    if (elementsOverLimit_ == 0) {
        firstElementOverLimit_ = holder.item("v", index).text();
    }
    elementsOverLimit_ += count;
}

void VelmoFlexAd::reportElementLimit() {
    if (elementsOverLimit_ > 0) {
        diagnostics_.report(firstElementOverLimit_,
                            VelmoFlexDiagnostics::limitReached("element", kMaxElements,
                                                               elementsOverLimit_, "element"));
    }
}

bool VelmoFlexAd::spendAnimationValues(const kit::Value& animations) {
    size_t values = 0;
    for (const auto& entry : animations.items()) {
        const kit::Value* keyframes = entry.isDictionary() ? entry.get("vs") : nullptr;
        // Each animation counts 2, plus the length of its "vs" array when it has one, so a
        // non-dictionary entry still counts 2. For example, three animations where one has 10
        // keyframes count 12 + 2 + 2 = 16.
        values += 2 + (keyframes && keyframes->isArray() ? keyframes->size() : 0);
    }
    // Comparing against the remaining budget avoids overflowing the sum, and spent never exceeds
    // the maximum, so the subtraction cannot wrap.
    if (values > kMaxAnimationValues - animationValuesSpent_) {
        return false;
    }
    animationValuesSpent_ += values;
    return true;
}

bool VelmoFlexAd::spendPixels(double pixels) {
    // The negated comparison also refuses a NaN pixel count.
    if (!(pixels <= kMaxDrawnPixels - pixelsSpent_)) {
        return false;
    }
    pixelsSpent_ += pixels;
    return true;
}

std::shared_ptr<kit::Image> VelmoFlexAd::decodedAsset(const std::string& name,
                                                      const VelmoFlexMarkupReader& element) {
    // Failures are cached as well, so a bad asset is reported at every element that uses it, while
    // its pixels are spent at most once.
    auto [decoded, isNew] = decodedAssets_.try_emplace(name);
    if (isNew) {
        decoded->second = decode(name);
    }
    if (!decoded->second.image) {
        element.report(decoded->second.problem);
    }
    return decoded->second.image;
}

VelmoFlexAd::DecodedAsset VelmoFlexAd::decode(const std::string& name) {
    auto bytes = assets_.find(name);
    if (bytes == assets_.end()) {
        return {nullptr, "no asset " + VelmoFlexDiagnostics::quoted(name) + ", skipped"};
    }
    auto image = kit::Image::imageWithData(bytes->second);
    if (!image) {
        return {nullptr, "asset " + VelmoFlexDiagnostics::quoted(name) + " is no image, skipped"};
    }
    // Decoded images draw from the same budget as frame areas, and the product is computed in
    // double so it cannot overflow an integer.
    if (!spendPixels(double(image->pixelWidth()) * image->pixelHeight())) {
        return {nullptr, "over the drawing budget, skipped"};
    }
    return {std::move(image), {}};
}

std::optional<kit::Color> VelmoFlexAd::primaryTextColor() {
    return publisherColor(publisherColors().primaryText, velmoDelegate_.lock(),
                          &VelmoDelegate::primaryTextColor, kit::Color::white());
}

std::optional<kit::Color> VelmoFlexAd::secondaryTextColor() {
    return publisherColor(publisherColors().secondaryText, velmoDelegate_.lock(),
                          &VelmoDelegate::secondaryTextColor, kit::Color::white());
}

std::optional<kit::Color> VelmoFlexAd::adBackgroundColor() {
    return publisherColor(publisherColors().adBackground, velmoDelegate_.lock(),
                          &VelmoDelegate::adBackgroundColor,
                          kit::Color::colorWithRed(0.443, 0.514, 0.631, 1.0));
}

// After a reset, the next colour request asks the delegate again.
void VelmoFlexAd::resetPublisherColorsForTesting() {
    publisherColors() = {};
}

}  // namespace velmo
