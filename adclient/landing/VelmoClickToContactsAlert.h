#pragma once

// The confirmation before a business card from a click response goes into the address book:
// "Add <organization> to your Address Book?" with Cancel and Add. Add writes the card and sends
// the acquisition report when there is one. The alert is its own delegate; it lives while shown
// (the screen's alert list owns it) and, after Add, until its report ends. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/controls/AlertView.h"

namespace kit {
class Value;
}

namespace velmo {

class VelmoContact;
class VelmoURLDownload;

class VelmoClickToContactsAlert : public kit::AlertView, public kit::AlertViewDelegate {
  public:
    // nullptr (and a log line) when there is no contact or it names no organization.
    static std::shared_ptr<VelmoClickToContactsAlert> initWithContact(
        const kit::Value* contact, std::optional<std::string> acquisitionURL);
    ~VelmoClickToContactsAlert() override;

    const std::shared_ptr<VelmoContact>& contact() const { return contact_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }

    void alertViewClickedButtonAtIndex(kit::AlertView& alertView, int buttonIndex) override;
    void downloadDidSucceed(VelmoURLDownload& download);
    void downloadDidFail(VelmoURLDownload& download);

  private:
    VelmoClickToContactsAlert() = default;
    void finishReport();

    std::shared_ptr<VelmoContact> contact_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<VelmoURLDownload> report_;
    // Held while the acquisition report runs.
    std::shared_ptr<VelmoClickToContactsAlert> selfWhileReporting_;
};

}  // namespace velmo
