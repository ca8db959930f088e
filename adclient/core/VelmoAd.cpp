#include "adclient/core/VelmoAd.h"

namespace {

VelmoAd::Factory& installedFactory() {
    static VelmoAd::Factory factory;
    return factory;
}

// The colour answered by a delegate operation, when it is implemented and answers one.
std::optional<kit::Color> answeredColor(const std::optional<std::optional<kit::Color>>& answer) {
    return answer ? *answer : std::nullopt;
}

}  // namespace

VelmoAd::VelmoAd(int format) : format_(format) {}

VelmoAd::~VelmoAd() = default;

std::shared_ptr<VelmoAd> VelmoAd::create(int format) {
    return std::shared_ptr<VelmoAd>(new VelmoAd(format));
}

void VelmoAd::setFactory(Factory factory) { installedFactory() = std::move(factory); }

std::shared_ptr<VelmoAd> VelmoAd::make(int format) {
    if (auto& factory = installedFactory()) {
        return factory(format);
    }
    return create(format);
}

void VelmoAd::request() {
    if (state_ != Created) {
        return;
    }
    state_ = LoadingBrowserIcons;
}

void VelmoAd::click() {}

void VelmoAd::clickWithData(const kit::Value&) {}

kit::Color VelmoAd::backgroundColor() const {
    auto delegate = delegate_.lock();
    auto color = delegate ? answeredColor(delegate->adBackgroundColor()) : std::nullopt;
    return color.value_or(kit::Color{0.443, 0.514, 0.631, 1.0});
}

kit::Color VelmoAd::textColor() const {
    auto delegate = delegate_.lock();
    auto color = delegate ? answeredColor(delegate->primaryTextColor()) : std::nullopt;
    return color.value_or(kit::Color{1, 1, 1, 1});
}

VelmoSpinnerStyle VelmoAd::spinnerStyle() const {
    auto delegate = delegate_.lock();
    bool gray = delegate && delegate->useGraySpinner().value_or(false);
    return gray ? VelmoSpinnerStyle::Gray : VelmoSpinnerStyle::White;
}
