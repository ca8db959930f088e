#include "adclient/flex/VelmoFlexAd.h"

#include <cmath>

#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoGradientView.h"
#include "adclient/flex/VelmoImageView.h"
#include "adclient/flex/VelmoLabelView.h"
#include "adclient/flex/VelmoPagingScrollView.h"
#include "adclient/flex/VelmoPlainView.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"

namespace {

constexpr double kMinimumTouchableSide = 44.0;

// An asset fetch over HTTP: the download's outcome goes straight to the fetch's callbacks, and
// cancelling the fetch cancels the download, which drops them.
class DownloadFetch : public VelmoFlexAssetFetch {
  public:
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
                std::move(done).run(download.error().value_or(kit::Error{
                    kVelmoURLDownloadErrorDomain, VelmoURLDownload::ConnectionFailed, {}}));
            });
        download_->loadContentsOfURLAtString(url);
    }
    ~DownloadFetch() override { cancel(); }

    void cancel() override {
        if (auto download = std::exchange(download_, nullptr)) {
            download->cancel();
        }
    }

  private:
    std::shared_ptr<VelmoURLDownload> download_;
};

std::shared_ptr<VelmoFlexAssetFetch> fetchOverHTTP(
    const std::string& url, kit::OnceCallback<void(const std::string&)> succeeded,
    kit::OnceCallback<void(const kit::Error&)> failed) {
    return std::make_shared<DownloadFetch>(url, std::move(succeeded), std::move(failed));
}

struct PublisherColors {
    std::optional<kit::Color> primaryText, secondaryText, adBackground;
};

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
    cache = answer ? *answer : std::optional(fallback);
    return cache;
}

const kit::Value* stringValue(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    return value && value->isString() ? value : nullptr;
}

// Frames from strangers are kept within a drawable size.
kit::Rect boundedFrame(kit::Rect frame) {
    auto side = [](double value) {
        return std::isfinite(value)
                   ? std::clamp(value, -VelmoFlexAd::kMaxViewSide, VelmoFlexAd::kMaxViewSide)
                   : 0.0;
    };
    auto place = [](double value) {
        double limit = 64 * VelmoFlexAd::kMaxViewSide;
        return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0;
    };
    return kit::Rect::make(place(frame.x()), place(frame.y()), side(frame.width()),
                           side(frame.height()));
}

// The first `maxBytes` of `text`, cut before a character that would not fit whole.
std::string_view prefixOfWholeCharacters(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The named font, or the system font when no installed family answers to the name.
kit::Font fontNamed(std::string_view name, double size) {
    kit::Font font = kit::Font::fontWithName(name, size);
    return kit::Font::isFamilyInstalled(font.familyName()) ? font
                                                           : kit::Font::systemFontOfSize(size);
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
    auto flexAd = std::shared_ptr<VelmoFlexAd>(
        new VelmoFlexAd(std::move(delegate), std::move(velmoDelegate), frame, std::move(fetcher)));
    flexAd->decodedMarkup_ = markup;
    flexAd->buildFlexAd();
    return flexAd;
}

void VelmoFlexAd::buildFlexAd() {
    auto protect = shared_from_this();
    const kit::Value& markup = *decodedMarkup_;
    const kit::Value* assets = markup.get("$");
    if ((assets && !assets->isDictionary()) || (assets && assets->size() > kMaxAssets)) {
        didFailWithError(kit::Error{kVelmoFlexAdErrorDomain, -1, std::nullopt});
        return;
    }
    if (assets) {
        for (const auto& entry : assets->entries()) {
            const kit::Value* url =
                entry.value.isDictionary() ? stringValue(entry.value, "u") : nullptr;
            if (url) {
                startDownload(std::string(entry.key.asString()), std::string(url->asString()));
            }
        }
    }
    kit::Rect area = rectWithValue(markup.get("ta"), kit::Rect{});
    if (!(area.width() >= kMinimumTouchableSide) || !(area.height() >= kMinimumTouchableSide)) {
        area = containerView_->bounds();
    }
    containerView_->setTouchableArea(area);
    containerView_->setInitialTouchIgnoreDuration(floatWithValue(markup.get("itid"), 0.0f));
    containerView_->setUseCATransaction(boolWithValue(markup.get("ucat"), true));
    // Entries that start no download would leave the ad waiting for ever: finish at once.
    if (downloads_.empty()) {
        assetsDidFinishLoading();
    }
}

void VelmoFlexAd::startDownload(const std::string& name, const std::string& url) {
    downloads_[name] =
        fetcher_(url, kit::bindWeak(weak_from_this(), &VelmoFlexAd::downloadDidSucceed, name),
                 kit::bindWeak(weak_from_this(), &VelmoFlexAd::downloadDidFail));
}

void VelmoFlexAd::downloadDidSucceed(const std::string& name, const std::string& bytes) {
    auto protect = shared_from_this();
    auto it = downloads_.find(name);
    if (it == downloads_.end()) {
        return;
    }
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
    cancelDownloads();
    didFailWithError(error);
}

void VelmoFlexAd::cancelDownloads() {
    auto running = std::move(downloads_);
    downloads_.clear();
    for (auto& [name, fetch] : running) {
        fetch->cancel();
    }
}

void VelmoFlexAd::didFailWithError(const kit::Error& error) {
    auto protect = shared_from_this();
    if (auto target = delegate_.lock()) {
        target->flexAdDidFailLoadWithError(*this, error);
    }
}

void VelmoFlexAd::assetsDidFinishLoading() {
    auto protect = shared_from_this();
    elementsBuilt_ = 0;
    pixelsSpent_ = 0;
    animationValuesSpent_ = 0;
    auto views = viewsFromArray(decodedMarkup_ ? decodedMarkup_->get("v") : nullptr, 0);
    for (auto& view : views) {
        containerView_->addSubview(view);
    }
    cancelDownloads();
    assets_.clear();
    decodedAssets_.clear();
    decodedMarkup_.reset();
    if (auto target = delegate_.lock()) {
        target->flexAdDidLoad(*this);
    }
}

std::vector<std::shared_ptr<kit::View>> VelmoFlexAd::viewsFromArray(const kit::Value* array,
                                                                    size_t depth) {
    std::vector<std::shared_ptr<kit::View>> views;
    if (!array || !array->isArray() || depth >= kMaxNestingDepth) {
        return views;
    }
    for (const auto& item : array->items()) {
        if (elementsBuilt_ >= kMaxElements) {
            break;
        }
        if (auto view = viewFromDictionary(item, depth)) {
            views.push_back(std::move(view));
        }
    }
    return views;
}

std::shared_ptr<kit::View> VelmoFlexAd::viewFromDictionary(const kit::Value& item, size_t depth) {
    const kit::Value* type = item.isDictionary() ? stringValue(item, "t") : nullptr;
    if (!type) {
        return nullptr;
    }
    ++elementsBuilt_;
    kit::Rect frame = boundedFrame(rectWithValue(item.get("f"), kit::Rect{}));
    std::string_view code = type->asString();
    std::shared_ptr<kit::View> view;
    bool drawsContent = code == "l" || code == "i" || code == "bg";
    if (drawsContent && !spendPixels(std::abs(frame.width() * frame.height()))) {
        return nullptr;
    }
    if (code == "l") {
        view = labelFromDictionary(item, frame);
    } else if (code == "i") {
        view = imageViewFromDictionary(item, frame);
    } else if (code == "bg") {
        view = gradientViewFromDictionary(item, frame);
    } else if (code == "p") {
        view = pagesViewFromDictionary(item, frame, depth);
    } else if (code == "P") {
        view = plainViewFromDictionary(item, frame);
    }
    if (view) {
        applyCommonKeys(*view, item);
    }
    return view;
}

void VelmoFlexAd::applyCommonKeys(kit::View& view, const kit::Value& item) {
    view.setBackgroundColor(colorWithValue(item.get("bgc"), kit::Color::clear()));
    if (item.get("cav")) {
        containerView_->setClickAnimationView(view.shared_from_this());
    }
    auto* element = dynamic_cast<VelmoFlexAdViewProtocol*>(&view);
    if (!element) {
        return;
    }
    if (const kit::Value* animations = item.get("a");
        animations && animations->isArray() && spendAnimationValues(*animations)) {
        const kit::Value* properties = item.get("ag");
        element->setAnimation(animationGroupFromArray(
            *animations, properties && properties->isDictionary() ? properties : nullptr));
    }
    if (const kit::Value* tag = stringValue(item, "ut")) {
        element->setUiTag(std::string(tag->asString()));
    }
    if (element->acceptsContainerView()) {
        element->setContainerView(containerView_);
    }
}

std::shared_ptr<kit::View> VelmoFlexAd::labelFromDictionary(const kit::Value& item,
                                                            kit::Rect frame) {
    auto label = VelmoLabelView::create(frame);
    label->setBackgroundColor(kit::Color::clear());
    if (const kit::Value* text = stringValue(item, "x")) {
        label->setText(std::string(prefixOfWholeCharacters(text->asString(), kMaxTextBytes)));
    }
    float size = floatWithValue(item.get("fs"), static_cast<float>(kSystemFontSize));
    const kit::Value* name = stringValue(item, "fn");
    label->setFont(name ? fontNamed(name->asString(), size) : kit::Font::systemFontOfSize(size));
    auto color = colorWithValue(item.get("fco"), std::nullopt);
    if (!color) {
        color =
            integerWithValue(item.get("fc"), 0) == 1 ? secondaryTextColor() : primaryTextColor();
    }
    label->setTextColor(color.value_or(kit::Color::black()));
    label->setAdjustsFontSizeToFitWidth(boolWithValue(item.get("afstfw"), true));
    label->setMinimumFontSize(floatWithValue(item.get("mfs"), 8.0f));
    label->setNumberOfLines(integerWithValue(item.get("nol"), 1));
    return label;
}

bool VelmoFlexAd::spendAnimationValues(const kit::Value& animations) {
    size_t values = 0;
    for (const auto& entry : animations.items()) {
        const kit::Value* keyframes = entry.isDictionary() ? entry.get("vs") : nullptr;
        values += 2 + (keyframes && keyframes->isArray() ? keyframes->size() : 0);
    }
    if (values > kMaxAnimationValues - animationValuesSpent_) {
        return false;
    }
    animationValuesSpent_ += values;
    return true;
}

bool VelmoFlexAd::spendPixels(double pixels) {
    if (!(pixels <= kMaxDrawnPixels - pixelsSpent_)) {
        return false;
    }
    pixelsSpent_ += pixels;
    return true;
}

std::shared_ptr<kit::Image> VelmoFlexAd::decodedAsset(const std::string& name) {
    if (auto decoded = decodedAssets_.find(name); decoded != decodedAssets_.end()) {
        return decoded->second;
    }
    std::shared_ptr<kit::Image> image;
    if (auto bytes = assets_.find(name); bytes != assets_.end()) {
        image = kit::Image::imageWithData(bytes->second);
        if (image && !spendPixels(double(image->pixelWidth()) * image->pixelHeight())) {
            image = nullptr;
        }
    }
    decodedAssets_[name] = image;
    return image;
}

std::shared_ptr<kit::View> VelmoFlexAd::imageViewFromDictionary(const kit::Value& item,
                                                                kit::Rect frame) {
    const kit::Value* name = stringValue(item, "$");
    if (!name) {
        return nullptr;
    }
    auto image = decodedAsset(std::string(name->asString()));
    if (!image) {
        return nullptr;
    }
    auto view = VelmoImageView::create(frame);
    view->setImage(std::move(image));
    view->setBeveled(boolWithValue(item.get("b"), false));
    if (view->beveled()) {
        view->setBevelWidth(floatWithValue(item.get("bw"), 0.5f));
        view->setBevelRadius(floatWithValue(item.get("br"), 6.5f));
        view->setBevelCornerMeetingPoint(floatWithValue(item.get("bcmp"), 0.5f));
        view->setBevelDarkColor(
            *colorWithValue(item.get("bdc"), kit::Color::colorWithWhite(0.4, 1.0)));
        view->setBevelLightColor(
            *colorWithValue(item.get("blc"), kit::Color::colorWithWhite(0.937, 1.0)));
    }
    return view;
}

std::shared_ptr<kit::View> VelmoFlexAd::gradientViewFromDictionary(const kit::Value& item,
                                                                   kit::Rect frame) {
    float initialAlpha = floatWithValue(item.get("ia"), 0.5f);
    // The end point has no key of its own: it is read from "ia" with its own default.
    float endPointY = floatWithValue(item.get("ia"), kDefaultGradientEndPointY);
    auto base = colorWithValue(item.get("bc"), adBackgroundColor());
    return VelmoGradientView::create(frame, base.value_or(kit::Color::clear()), initialAlpha,
                                     endPointY);
}

std::shared_ptr<kit::View> VelmoFlexAd::plainViewFromDictionary(const kit::Value&,
                                                                kit::Rect frame) {
    return VelmoPlainView::create(frame);
}

std::shared_ptr<kit::View> VelmoFlexAd::pagesViewFromDictionary(const kit::Value& item,
                                                                kit::Rect frame, size_t depth) {
    int initialPage = integerWithValue(item.get("ip"), 0);
    if (const kit::Value* presentation = stringValue(item, "pr");
        presentation && presentation->asString() != "s") {
        return nullptr;
    }
    const kit::Value* pages = item.get("p");
    size_t count = pages && pages->isArray() ? std::min(pages->size(), kMaxPagesPerScroller) : 0;
    auto scroller = VelmoPagingScrollView::create(frame, static_cast<unsigned>(initialPage));
    scroller->setNumberOfPages(static_cast<unsigned>(count), containerView_);
    for (size_t k = 0; k < count; ++k) {
        const kit::Value& page = (*pages)[k];
        if (!page.isDictionary()) {
            continue;
        }
        for (auto& view : viewsFromArray(page.get("v"), depth + 1)) {
            scroller->addContentSubview(view, static_cast<unsigned>(k));
        }
    }
    return scroller;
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

void VelmoFlexAd::resetPublisherColorsForTesting() {
    publisherColors() = {};
}
