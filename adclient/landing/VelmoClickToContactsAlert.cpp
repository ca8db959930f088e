/*
 * Confirms and performs adding a click response's business card: initWithContact() builds a
 * VelmoContact and titles the alert with its organization, and Add writes the card and, when an
 * acquisition URL exists, starts one report whose two callbacks both end in finishReport().
 */
#include "adclient/landing/VelmoClickToContactsAlert.h"

#include "adclient/landing/VelmoContact.h"
#include "adclient/landing/VelmoServerText.h"
#include "adclient/net/VelmoLocalizer.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/Log.h"
#include "kit/core/Value.h"

namespace velmo {

std::shared_ptr<VelmoClickToContactsAlert> VelmoClickToContactsAlert::initWithContact(
    const kit::Value* contact, std::optional<std::string> acquisitionURL) {
    if (!contact || !contact->isDictionary()) {
        kit::log("No contact information in click response.");
        return nullptr;
    }
    auto alert = std::shared_ptr<VelmoClickToContactsAlert>(new VelmoClickToContactsAlert);
    // The contact is built before the organization check, so a card without one is dropped along
    // with the alert.
    alert->contact_ = VelmoContact::initWithDictionary(*contact);
    alert->acquisitionEventURL_ = std::move(acquisitionURL);
    const auto& organization = alert->contact_->organization();
    if (!organization) {
        kit::log("No organization name in the contact information in click response.");
        return nullptr;
    }
    auto& localizer = VelmoLocalizer::sharedLocalizer();
    alert->initWithTitle(velmoAlertText(velmoStringWithFormat(
                             localizer.localizedStringForKey("Add %@ to your Address Book?"),
                             velmoAlertText(*organization, VelmoContact::kMaximumNameBytes))),
                         "", alert, localizer.localizedStringForKey("Cancel"),
                         {localizer.localizedStringForKey("Add")});
    return alert;
}

VelmoClickToContactsAlert::~VelmoClickToContactsAlert() {
    if (report_) {
        report_->cancel();
    }
}

void VelmoClickToContactsAlert::alertViewClickedButtonAtIndex(kit::AlertView&, int buttonIndex) {
    if (buttonIndex == cancelButtonIndex()) {
        return;
    }
    auto self = std::static_pointer_cast<VelmoClickToContactsAlert>(shared_from_this());
    contact_->addToAddressBook();
    // The card is written whatever happens to the report, and a report already running is not
    // started twice.
    if (acquisitionEventURL_ && !report_) {
        report_ = VelmoURLDownload::create();
        report_->setDelegate(self, &VelmoClickToContactsAlert::downloadDidSucceed,
                             &VelmoClickToContactsAlert::downloadDidFail);
        // Keeps the alert alive until the report ends, even after the screen's alert list lets go
        // of it.
        selfWhileReporting_ = self;
        report_->loadContentsOfURLAtString(*acquisitionEventURL_);
    }
}

void VelmoClickToContactsAlert::downloadDidSucceed(VelmoURLDownload&) {
    finishReport();
}

void VelmoClickToContactsAlert::downloadDidFail(VelmoURLDownload&) {
    kit::log("Failed to record click-to-contacts acquisition.");
    finishReport();
}

void VelmoClickToContactsAlert::finishReport() {
    // Held because resetting selfWhileReporting_ can drop the last owner while this method is
    // still running.
    auto protect = shared_from_this();
    if (auto report = std::exchange(report_, nullptr)) {
        report->cancel();
    }
    selfWhileReporting_.reset();
}

}  // namespace velmo
