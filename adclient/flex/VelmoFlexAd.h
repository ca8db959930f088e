#pragma once

// VelmoFlexAd: turns an ad's markup into a native view tree. It downloads the markup's image
// assets, then builds the elements, each by the factory of its kind (VelmoFlexElementKind), with
// their animations into one container view, reports what it skips or caps in the markup, and
// tells its delegate (the ad) that it loaded or failed. Owned by its ad; owns the container and
// the running asset fetches; the delegates are not owned. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/flex/VelmoFlexDiagnostics.h"
#include "kit/core/Error.h"
#include "kit/core/OnceCallback.h"
#include "kit/core/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

namespace kit {
class Image;
class View;
}  // namespace kit

namespace velmo {

class VelmoDelegate;
class VelmoFlexAdContainerView;
class VelmoFlexAdViewProtocol;
class VelmoFlexAdDelegate;
class VelmoFlexMarkupPath;
class VelmoFlexMarkupReader;
struct VelmoFlexElementKind;

// A running fetch of one asset; cancelling it guarantees that no answer follows.
class VelmoFlexAssetFetch {
  public:
    virtual ~VelmoFlexAssetFetch() = default;
    virtual void cancel() = 0;
};

// Starts fetching `url`; exactly one of the two callbacks runs later (never before it returns),
// unless the fetch is cancelled.
using VelmoFlexAssetFetcher = std::function<std::shared_ptr<VelmoFlexAssetFetch>(
    const std::string& url, kit::OnceCallback<void(const std::string& bytes)> succeeded,
    kit::OnceCallback<void(const kit::Error& error)> failed)>;

inline constexpr const char* kVelmoFlexAdErrorDomain = "kVelmoFlexAdErrorDomain";

class VelmoFlexAd : public std::enable_shared_from_this<VelmoFlexAd> {
  public:
    // Limits for markup from the network. Elements and animations past a limit are skipped;
    // a markup with more assets than allowed fails.
    static constexpr size_t kMaxElements = 2000;
    static constexpr size_t kMaxPagesPerScroller = 100;
    static constexpr size_t kMaxNestingDepth = 512;
    static constexpr size_t kMaxAnimationsPerElement = 64;
    static constexpr size_t kMaxKeyframes = 1000;
    static constexpr size_t kMaxAssets = 64;
    static constexpr size_t kMaxTextBytes = 4096;
    // The largest frame side (points) an element may have; larger ones are clamped.
    static constexpr double kMaxViewSide = 4096;
    // What an ad may draw: the frame areas of its labels, images and gradients and the pixels of
    // its decoded images together. Elements past it are skipped.
    static constexpr double kMaxDrawnPixels = 16.0 * 1024 * 1024;
    // The animated values (two per animation plus its keyframes) all of an ad's animations may
    // hold; an element whose animations would go past it gets none.
    static constexpr size_t kMaxAnimationValues = 65536;
    static constexpr double kSystemFontSize = 14;
    static constexpr float kDefaultGradientEndPointY = 0.4375f;

    // Builds at once when there is nothing to fetch; the result then reaches `delegate` before
    // this returns. Assets are fetched with `fetcher`, or over HTTP when it is empty.
    static std::shared_ptr<VelmoFlexAd> create(const kit::Value& markup,
                                               std::weak_ptr<VelmoFlexAdDelegate> delegate,
                                               std::weak_ptr<VelmoDelegate> velmoDelegate,
                                               kit::Rect frame,
                                               VelmoFlexAssetFetcher fetcher = nullptr);
    ~VelmoFlexAd();
    VelmoFlexAd(const VelmoFlexAd&) = delete;
    VelmoFlexAd& operator=(const VelmoFlexAd&) = delete;

    const std::shared_ptr<VelmoFlexAdContainerView>& containerView() const {
        return containerView_;
    }
    size_t runningDownloadCount() const { return downloads_.size(); }

    // The publisher colours, fixed for the process by the first flex ad that asks.
    std::optional<kit::Color> primaryTextColor();
    std::optional<kit::Color> secondaryTextColor();
    std::optional<kit::Color> adBackgroundColor();
    static void resetPublisherColorsForTesting();

    // For the element factories while the ad is built. The views of the element array `array`
    // (the "v" of the document or of a page at `holder`), `depth` paged scrollers deep.
    std::vector<std::shared_ptr<kit::View>> viewsFromArray(const kit::Value* array,
                                                           const VelmoFlexMarkupPath& holder,
                                                           size_t depth);
    // The asset's image, decoded once per build; nullptr (reported at `element`) when it is
    // missing, no image, or over the budget.
    std::shared_ptr<kit::Image> decodedAsset(const std::string& name,
                                             const VelmoFlexMarkupReader& element);

  private:
    VelmoFlexAd(std::weak_ptr<VelmoFlexAdDelegate> delegate,
                std::weak_ptr<VelmoDelegate> velmoDelegate, kit::Rect frame,
                VelmoFlexAssetFetcher fetcher);

    void buildFlexAd();
    void startDownload(const std::string& name, const std::string& url);
    void downloadDidSucceed(const std::string& name, const std::string& bytes);
    void downloadDidFail(const kit::Error& error);
    void cancelDownloads();
    void assetsDidFinishLoading();
    void didFailWithError(const kit::Error& error);

    void startDownloads(const kit::Value& assets);
    void setUpContainer(const VelmoFlexMarkupReader& document);
    std::shared_ptr<kit::View> viewFromDictionary(const kit::Value& item,
                                                  const VelmoFlexMarkupPath& where, size_t depth);
    void applyCommonKeys(VelmoFlexAdViewProtocol& element, const VelmoFlexMarkupReader& keys,
                         const VelmoFlexElementKind& kind);
    void applyAnimations(VelmoFlexAdViewProtocol& element, const VelmoFlexMarkupReader& keys);
    // Counts the `count` elements from entry `index` of the "v" at `holder` on that the element
    // limit leaves out; the first of them is where the limit is reported.
    void skipOverElementLimit(const VelmoFlexMarkupPath& holder, size_t index, size_t count);
    void reportElementLimit();
    // False (and nothing spent) when the animations would go over the ad's value budget.
    bool spendAnimationValues(const kit::Value& animations);
    // False (and nothing spent) when `pixels` would go over the ad's drawing budget.
    bool spendPixels(double pixels);
    // An asset's image once decoded, or why it gives none.
    struct DecodedAsset {
        std::shared_ptr<kit::Image> image;
        std::string problem;
    };
    DecodedAsset decode(const std::string& name);

    std::map<std::string, std::string> assets_;
    std::weak_ptr<VelmoFlexAdDelegate> delegate_;
    std::weak_ptr<VelmoDelegate> velmoDelegate_;
    std::shared_ptr<VelmoFlexAdContainerView> containerView_;
    std::optional<kit::Value> decodedMarkup_;
    std::map<std::string, std::shared_ptr<VelmoFlexAssetFetch>> downloads_;
    VelmoFlexAssetFetcher fetcher_;
    size_t elementsBuilt_ = 0;
    double pixelsSpent_ = 0;
    size_t animationValuesSpent_ = 0;
    std::map<std::string, DecodedAsset> decodedAssets_;
    VelmoFlexDiagnostics diagnostics_;
    size_t elementsOverLimit_ = 0;
    std::string firstElementOverLimit_;
};

}  // namespace velmo
