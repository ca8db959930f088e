/*
 * The helpers plug into VelmoFlexAd::create. ManualFetcher::fetcher() is the asset fetcher,
 * FlexRecorder is the delegate and ColorPublisher is the publisher. A test drives loading by
 * calling succeed or fail for URLs the ad requested, then reads the load count and errors from the
 * recorder.
 */
#pragma once

// Helpers for the flex ad tests: markup from JSON text, PNG bytes of a solid image, an asset
// fetcher whose answers the test gives, and a flex-ad delegate that records the outcome.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adclient/core/VelmoFlexAdDelegate.h"
#include "adclient/core/VelmoView.h"
#include "adclient/flex/VelmoFlexAd.h"
#include "json/CJSONDeserializer.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace velmo {

// If parsing fails, the test is marked failed with the offending text, and an empty Value is
// returned so the caller can carry on.
inline kit::Value json(const std::string& text) {
    auto value = velmo_json::CJSONDeserializer::deserializer()->deserialize(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(kit::Value());
}

// Renders a width × height image, 4 × 4 by default, filled entirely with one colour, and returns
// its PNG bytes.
inline std::string solidPng(kit::Color color, double width = 4, double height = 4) {
    auto image = kit::Image::render({width, height}, [&](kit::GraphicsContext& context) {
        context.setFillColor(color);
        context.fillRect(kit::Rect::make(0, 0, width, height));
    });
    return image->pngData();
}

// Fetches nothing by itself: the test answers each URL with bytes or an error.
class ManualFetcher {
  public:
    // One recorded request. cancel marks it cancelled and drops both callbacks, so neither can
    // reach the ad afterwards.
    struct Fetch : VelmoFlexAssetFetch {
        std::string url;
        kit::OnceCallback<void(const std::string&)> succeeded;
        kit::OnceCallback<void(const kit::Error&)> failed;
        bool cancelled = false;
        void cancel() override {
            cancelled = true;
            succeeded = nullptr;
            failed = nullptr;
        }
    };

    VelmoFlexAssetFetcher fetcher() {
        // The lambda captures this, so the ManualFetcher must outlive every ad built with it. Each
        // call appends a new Fetch in request order.
        return [this](const std::string& url, auto succeeded, auto failed) {
            auto fetch = std::make_shared<Fetch>();
            fetch->url = url;
            fetch->succeeded = std::move(succeeded);
            fetch->failed = std::move(failed);
            fetches.push_back(fetch);
            return fetch;
        };
    }
    // Returns the first fetch with that URL. If there is none, it records a test failure and
    // returns a fresh Fetch with empty callbacks.
    std::shared_ptr<Fetch> find(const std::string& url) {
        for (auto& fetch : fetches) {
            if (fetch->url == url) {
                return fetch;
            }
        }
        ADD_FAILURE() << "no fetch of " << url;
        return std::make_shared<Fetch>();
    }
    void succeed(const std::string& url, const std::string& bytes) {
        // The callback is moved out and run once, so the same fetch cannot be answered twice
        // through it.
        std::move(find(url)->succeeded).run(bytes);
    }
    void fail(const std::string& url, const kit::Error& error) {
        std::move(find(url)->failed).run(error);
    }

    std::vector<std::shared_ptr<Fetch>> fetches;
};

class FlexRecorder : public VelmoFlexAdDelegate {
  public:
    // Counts successful loads; errors keeps every failure in order.
    void flexAdDidLoad(VelmoFlexAd&) override { ++loads; }
    void flexAdDidFailLoadWithError(VelmoFlexAd&, const kit::Error& error) override {
        errors.push_back(error);
    }
    int loads = 0;
    std::vector<kit::Error> errors;
};

// A publisher delegate whose colours the test sets.
class ColorPublisher : public VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "a1b2c3d4e5f6071"; }
    // A member left unset gives an empty outer optional. A test assigns std::optional(color) to
    // give an answer that holds a colour.
    std::optional<std::optional<kit::Color>> primaryTextColor() override { return primary; }
    std::optional<std::optional<kit::Color>> secondaryTextColor() override { return secondary; }
    std::optional<std::optional<kit::Color>> adBackgroundColor() override { return background; }

    std::optional<std::optional<kit::Color>> primary, secondary, background;
};

}  // namespace velmo
