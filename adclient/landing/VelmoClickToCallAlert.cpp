/*
 * Drives a click-to-call: initWithPhoneNumber() checks the number and builds the localized alert
 * with itself as delegate, showOrCall() picks between confirming and calling at once by system
 * version, and startClickToCall() sends the acquisition report first when a URL exists. Both
 * download callbacks end in call(), so the telephone URL is handed off whatever the report's
 * outcome.
 */
#include "adclient/landing/VelmoClickToCallAlert.h"

#include <cstdlib>

#include "adclient/landing/VelmoPlatformHandOff.h"
#include "adclient/landing/VelmoServerText.h"
#include "adclient/net/VelmoLocalizer.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/Device.h"
#include "kit/core/Log.h"

namespace velmo {

namespace {

constexpr int kFirstSystemWithoutConfirmation = 3;

std::string removingAll(std::string text, std::string_view part) {
    // Searching again from the erase point catches a part that the erase brings together.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

int systemMajorVersion() {
    const std::string& version = kit::Device::currentDevice().systemVersion();
    // atoi of the text before the first dot: "2.2.1" gives 2; text not starting with digits gives
    // 0, which shows the confirmation.
    return std::atoi(version.substr(0, version.find('.')).c_str());
}

}  // namespace

std::string VelmoClickToCallAlert::displayNumberForURL(std::string_view phoneNumberURL) {
    return removingAll(removingAll(std::string(phoneNumberURL), "tel:"), "//");
}

std::shared_ptr<VelmoClickToCallAlert> VelmoClickToCallAlert::initWithPhoneNumber(
    const std::optional<std::string>& phoneNumberURL, std::optional<std::string> acquisitionURL) {
    if (!phoneNumberURL) {
        kit::log("No phone number in click response.");
        return nullptr;
    }
    std::string displayNumber = displayNumberForURL(*phoneNumberURL);
    // A URL made only of "tel:" and "//" leaves nothing to show, so no alert is built.
    if (displayNumber.empty()) {
        kit::log("Empty phone number in click response.");
        return nullptr;
    }
    auto alert = std::shared_ptr<VelmoClickToCallAlert>(new VelmoClickToCallAlert);
    alert->phoneNumberURL_ = *phoneNumberURL;
    alert->acquisitionEventURL_ = std::move(acquisitionURL);
    auto& localizer = VelmoLocalizer::sharedLocalizer();
    alert->initWithTitle(velmoAlertText(velmoStringWithFormat(
                             localizer.localizedStringForKey("Call %@?"), displayNumber)),
                         "", alert, localizer.localizedStringForKey("Cancel"),
                         {localizer.localizedStringForKey("Call")});
    return alert;
}

VelmoClickToCallAlert::~VelmoClickToCallAlert() {
    if (report_) {
        report_->cancel();
    }
}

void VelmoClickToCallAlert::showOrCall() {
    if (systemMajorVersion() < kFirstSystemWithoutConfirmation) {
        show();
    } else {
        startClickToCall();
    }
}

void VelmoClickToCallAlert::alertViewClickedButtonAtIndex(kit::AlertView&, int buttonIndex) {
    if (buttonIndex != cancelButtonIndex()) {
        startClickToCall();
    }
}

void VelmoClickToCallAlert::startClickToCall() {
    auto protect = shared_from_this();
    if (!acquisitionEventURL_) {
        call();
        return;
    }
    // A report already running means the call is already on its way, so a second request adds
    // nothing.
    if (report_) {
        return;
    }
    auto self = std::static_pointer_cast<VelmoClickToCallAlert>(protect);
    // Keeps the alert alive until call() runs, even after the screen's alert list lets go of it.
    selfWhileReporting_ = self;
    report_ = VelmoURLDownload::create();
    report_->setDelegate(self, &VelmoClickToCallAlert::downloadDidSucceed,
                         &VelmoClickToCallAlert::downloadDidFail);
    report_->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void VelmoClickToCallAlert::downloadDidSucceed(VelmoURLDownload&) {
    call();
}

void VelmoClickToCallAlert::downloadDidFail(VelmoURLDownload&) {
    kit::log("Failed to record click-to-call acquisition.");
    call();
}

void VelmoClickToCallAlert::call() {
    auto protect = shared_from_this();
    // The report is taken out and cancelled before the hand-off; protect keeps this object alive
    // while the self-reference is released last.
    if (auto report = std::exchange(report_, nullptr)) {
        report->cancel();
    }
    VelmoPlatformHandOff::handOffUserTap(phoneNumberURL_);
    selfWhileReporting_.reset();
}

}  // namespace velmo
