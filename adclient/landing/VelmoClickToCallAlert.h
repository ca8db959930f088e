#pragma once

// A phone call asked for by a click response: on systems before version 3 the user confirms
// "Call <number>?" first; then the acquisition is reported when there is a report URL, and the
// telephone URL goes to the platform whether or not the report succeeded. The alert is its own
// delegate; while shown the screen's alert list owns it, and while its report runs it holds
// itself. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/controls/AlertView.h"

namespace velmo {

class VelmoURLDownload;

class VelmoClickToCallAlert : public kit::AlertView, public kit::AlertViewDelegate {
  public:
    // nullptr (and a log line) when there is no number or it is empty.
    static std::shared_ptr<VelmoClickToCallAlert> initWithPhoneNumber(
        const std::optional<std::string>& phoneNumberURL,
        std::optional<std::string> acquisitionURL);
    ~VelmoClickToCallAlert() override;

    // The number shown: the URL without any "tel:" and then without any "//".
    static std::string displayNumberForURL(std::string_view phoneNumberURL);

    // Shows the alert (system major version below 3) or calls at once.
    void showOrCall();
    void startClickToCall();

    const std::string& phoneNumberURL() const { return phoneNumberURL_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }

    void alertViewClickedButtonAtIndex(kit::AlertView& alertView, int buttonIndex) override;
    void downloadDidSucceed(VelmoURLDownload& download);
    void downloadDidFail(VelmoURLDownload& download);

  private:
    VelmoClickToCallAlert() = default;
    void call();

    std::string phoneNumberURL_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<VelmoURLDownload> report_;
    // Held while the acquisition report runs.
    std::shared_ptr<VelmoClickToCallAlert> selfWhileReporting_;
};

}  // namespace velmo
