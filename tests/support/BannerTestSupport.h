/*
 * Lets banner tests drive a view without a network. BannerTestAd is made only through create(),
 * which sets it to Ready and makes its own PublisherStub its delegate, so colour answers set on
 * the ad reach the banner through that delegate. Its setters write straight into the ad's response
 * and images through VelmoAdTestAccess, and its click overrides only append to clickData.
 * SearchRecorder counts clicks and keeps each search request. PngPicture, nearlyEqual and describe
 * turn a rendered view into colour checks with readable failure messages.
 */
#pragma once

// Test doubles and helpers for the banner views: an ad whose fields the test sets, which records
// the clicks it is asked to report; a controller stand-in that records search requests; solid
// images; pixel probes on rendered PNG pictures.

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/core/VelmoAd.h"
#include "adclient/core/VelmoBannerDelegate.h"
#include "adclient/core/VelmoView.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewRenderer.h"
#include "tests/support/VelmoAdTestAccess.h"

namespace velmo {

// The publisher's answers that the banners read through the ad.
class PublisherStub : public VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
    // Both colour fields start empty, so each answer is an empty outer optional until a setter on
    // BannerTestAd fills both levels.
    std::optional<std::optional<kit::Color>> adBackgroundColor() override {
        return backgroundColor;
    }
    std::optional<std::optional<kit::Color>> primaryTextColor() override { return textColor; }
    std::optional<bool> useGraySpinner() override { return graySpinner; }

    std::optional<std::optional<kit::Color>> backgroundColor;
    std::optional<std::optional<kit::Color>> textColor;
    std::optional<bool> graySpinner;
};

class BannerTestAd : public VelmoAd {
  public:
    // The private constructor forces shared ownership through create(). The ad also holds its
    // publisher by shared_ptr, so the delegate lives as long as the ad.
    static std::shared_ptr<BannerTestAd> create(VelmoAdMedium medium) {
        auto ad = std::shared_ptr<BannerTestAd>(new BannerTestAd);
        ad->answer().medium = medium;
        VelmoAdTestAccess::setState(*ad, VelmoAdState::Ready);
        ad->setDelegate(ad->publisher);
        return ad;
    }

    // A plain click records an empty entry, so clickData.size() counts both kinds, and nullopt
    // marks one without data.
    void click() override { clickData.emplace_back(); }
    void clickWithData(const kit::Value& data) override { clickData.push_back(data); }

    void setState(VelmoAdState state) { VelmoAdTestAccess::setState(*this, state); }
    void setText(std::optional<std::string> text) { answer().text = std::move(text); }
    void setUserImage(std::shared_ptr<kit::Image> image) {
        VelmoAdTestAccess::setUserImage(*this, std::move(image));
    }
    void setActionImage(std::shared_ptr<kit::Image> image) {
        VelmoAdTestAccess::setActionImage(*this, std::move(image));
    }
    void setSearchPlaceholder(std::optional<std::string> text) {
        answer().searchPlaceholder = std::move(text);
    }
    void setSearchHelpURL(std::optional<std::string> url) {
        answer().searchHelpURL = std::move(url);
    }

    void setPublisherBackgroundColor(const kit::Color& color) {
        publisher->backgroundColor = std::optional<kit::Color>(color);
    }
    void setPublisherTextColor(const kit::Color& color) {
        publisher->textColor = std::optional<kit::Color>(color);
    }

    std::shared_ptr<PublisherStub> publisher = std::make_shared<PublisherStub>();
    std::vector<std::optional<kit::Value>> clickData;

  private:
    BannerTestAd() : VelmoAd(kBarFormat) {}
    // A mutable reference into the ad's own response; each setter above changes it in place.
    VelmoAdResponse& answer() { return VelmoAdTestAccess::response(*this); }
};

// Records what the search banner asks of its controller.
class SearchRecorder : public VelmoBannerDelegate {
  public:
    struct Search {
        // A raw pointer, valid only while the ad that made the request lives.
        const VelmoAd* ad;
        std::optional<std::string> placeholder;
        std::optional<std::string> webpageURL;
    };

    // Both overloads bump the same counter; click data is not kept.
    void click(VelmoSingleAdView&) override { ++clicks; }
    void click(VelmoSingleAdView&, const kit::Value&) override { ++clicks; }
    void displaySearchWithAd(VelmoAd& ad, const std::optional<std::string>& placeholder,
                             const std::optional<std::string>& webpageURL) override {
        searches.push_back({&ad, placeholder, webpageURL});
    }

    std::vector<Search> searches;
    int clicks = 0;
};

inline std::shared_ptr<kit::Image> solidImage(kit::Size size, const kit::Color& color) {
    return kit::Image::render(size, [&](kit::GraphicsContext& context) {
        context.setFillColor(color);
        context.fillRect(kit::Rect{{0, 0}, size});
    });
}

// A picture decoded back from the PNG that was written for it.
class PngPicture {
  public:
    // Encoding to PNG and decoding again makes the probes read what a PNG reader would get.
    // decoded_ is null when the bytes do not decode, which isValid reports.
    explicit PngPicture(const kit::Image& image)
        : decoded_(kit::Image::imageWithData(image.pngData())) {}
    // The snapshot is taken at the main run loop's current time, so anything time-dependent is
    // drawn as of that clock.
    static PngPicture ofView(kit::View& view) {
        auto image =
            kit::Image::withSurface(kit::ViewRenderer::snapshot(view, kit::RunLoop::main().now()));
        return PngPicture(*image);
    }

    bool isValid() const { return decoded_ != nullptr; }
    // Unpremultiplied colour of the pixel at (x, y).
    kit::Color at(int x, int y) const {
        cairo_surface_t* surface = decoded_->surface();
        const unsigned char* row =
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        double alpha = double(pixel >> 24) / 255;
        auto channel = [&](int shift) {
            return alpha > 0 ? double((pixel >> shift) & 0xff) / 255 / alpha : 0.0;
        };
        return {channel(16), channel(8), channel(0), alpha};
    }

  private:
    std::shared_ptr<kit::Image> decoded_;
};

// Components within one 8-bit step (and a little rounding) of each other.
inline bool nearlyEqual(const kit::Color& a, const kit::Color& b, double tolerance = 1.5 / 255) {
    // Alpha is compared too. With the default 1.5/255, 128/255 against 129/255 passes, and against
    // 130/255 fails.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

inline std::string describe(const kit::Color& c) {
    // Components print as std::to_string gives them, six decimals each, as in "(1.000000,
    // 0.000000, 0.000000, 1.000000)".
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ", " + std::to_string(c.alpha) + ")";
}

}  // namespace velmo
