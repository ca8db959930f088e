#pragma once

// The search landing page: a search field where the tapped search banner was (the banner's
// snapshot slides to the top of the screen), the keyboard up, live suggestions from the ad
// server under the field as the user types, and an optional help page under the field until
// the user types. A search (the search button or a tapped suggestion) is reported as the ad's
// click with the search words; the ad controller then carries out the click response (a newer
// landing page replaces this one) or closes this page when the click fails.
//
// Every search is recorded in the event log ("search", with its `query`). Only the answer for
// the field's current text is ever shown; answers that are not a JSON
// object with a "data" array of texts, or that exceed the size cap, show nothing.
//
// Owned by the ad controller (and by itself while on screen, see VelmoModalViewController); owns
// its field, table, help page, spinner, the tapped ad and its suggestion downloads.
// Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adclient/landing/VelmoModalViewController.h"
#include "kit/core/Value.h"
#include "kit/graphics/Color.h"
#include "kit/ui/controls/SearchBar.h"
#include "kit/ui/controls/TableView.h"
#include "kit/ui/controls/WebView.h"

namespace kit {
class ActivityIndicator;
class Image;
class WebView;
struct Notification;
}  // namespace kit

namespace velmo {

class VelmoAd;
class VelmoSearchBar;
class VelmoURLDownload;

class VelmoSearchViewController : public VelmoModalViewController,
                                  public kit::SearchBarDelegate,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate,
                                  public kit::WebViewDelegate {
  public:
    static constexpr double kSuggestionFontSize = 15.0;
    static constexpr double kSpinnerSide = 25;
    // Larger suggestion answers show nothing.
    static constexpr size_t kMaximumSuggestionBytes = 64 * 1024;
    // Suggestions beyond this many are not shown.
    static constexpr size_t kMaximumSuggestions = 50;

    static std::shared_ptr<VelmoSearchViewController> create();
    ~VelmoSearchViewController() override;

    void presentFromView(const std::shared_ptr<kit::View>& adView,
                         const std::shared_ptr<VelmoAd>& ad);
    void loadViewWithBounds(kit::Rect bounds) override;
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    void didReceiveMemoryWarning() override;

    void keyboardDidShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);
    void suggestionDownloadDidSucceed(VelmoURLDownload& download);
    void suggestionDownloadDidFail(VelmoURLDownload& download);
    // Reports a search for `text`; nothing when there is no text.
    void performSearch(const std::optional<std::string>& text);

    // The suggestion list an answer holds: the texts of its "data" array, or nothing when the
    // answer is not a JSON object whose "data" is a non-empty array of texts, or is too large.
    static std::optional<std::vector<std::string>> suggestionsFromData(std::string_view data);
    // The address of the suggestions for `text`.
    std::string suggestionAddressForText(const std::string& text) const;

    double searchBarHeight() const { return searchBarHeight_; }
    void setSearchBarHeight(double height) { searchBarHeight_ = height; }
    const kit::Color& tintColor() const { return tintColor_; }
    void setTintColor(kit::Color color) { tintColor_ = color; }
    const std::shared_ptr<kit::Image>& tileImage() const { return tileImage_; }
    void setTileImage(std::shared_ptr<kit::Image> image) { tileImage_ = std::move(image); }
    const std::optional<std::string>& placeholderText() const { return placeholderText_; }
    void setPlaceholderText(std::optional<std::string> text) { placeholderText_ = std::move(text); }
    const std::optional<std::string>& webpageURL() const { return webpageURL_; }
    void setWebpageURL(std::optional<std::string> url) { webpageURL_ = std::move(url); }

    const std::shared_ptr<VelmoSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<kit::TableView>& suggestionTable() const { return suggestionTable_; }
    const std::optional<std::vector<std::string>>& suggestionList() const {
        return suggestionList_;
    }
    size_t activeSuggestionDownloadCount() const { return activeSuggestionDownloads_.size(); }
    const std::shared_ptr<kit::WebView>& webView() const { return webView_; }
    const std::shared_ptr<kit::ActivityIndicator>& spinner() const { return spinner_; }
    const std::shared_ptr<VelmoAd>& originalAd() const { return originalAd_; }

    // kit::SearchBarDelegate
    void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(kit::SearchBar&) override;
    void searchBarCancelButtonClicked(kit::SearchBar&) override;
    // kit::TableViewDataSource
    int numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(
        kit::TableView& table, kit::IndexPath indexPath) override;
    // kit::TableViewDelegate
    void tableViewDidSelectRowAtIndexPath(kit::TableView& table, kit::IndexPath indexPath) override;
    // kit::WebViewDelegate: the help page's process ended; Cancel still closes the page.
    void webViewWebProcessDidTerminate(kit::WebView&, const std::string& reason) override;

  private:
    VelmoSearchViewController() = default;
    std::shared_ptr<VelmoSearchViewController> self();
    void startSuggestionDownload(const std::string& text);
    void forgetDownload(VelmoURLDownload& download);
    void clearSuggestions();

    std::shared_ptr<VelmoSearchBar> searchBar_;
    double searchBarHeight_ = 0;
    kit::Color tintColor_ = kit::Color::black();
    std::shared_ptr<kit::Image> tileImage_;
    std::optional<std::string> placeholderText_;
    std::shared_ptr<kit::TableView> suggestionTable_;
    std::optional<std::vector<std::string>> suggestionList_;
    std::set<std::shared_ptr<VelmoURLDownload>> activeSuggestionDownloads_;
    std::shared_ptr<kit::WebView> webView_;
    std::optional<std::string> webpageURL_;
    std::shared_ptr<VelmoAd> originalAd_;
    // Not owned: the ad view owns the controller that owns this page (the page's base holds the
    // view while the page is shown).
    std::weak_ptr<kit::View> originalAdView_;
    std::shared_ptr<kit::ActivityIndicator> spinner_;
};

}  // namespace velmo
