/*
 * Runs the search landing page. loadViewWithBounds builds the field, the hidden suggestion table
 * and the optional help page, and the page then reacts to typing, keyboard moves and downloads.
 * Each text change starts a download tagged with that text, and an answer is shown only if its tag
 * still equals the field's text, so late answers for older text are dropped. Downloads stay in
 * activeSuggestionDownloads_ until they succeed or fail, or until a search cancels them all. A
 * search locks the field, reports the click with the demographic data plus the query, and swaps
 * the table and help page for a spinner.
 */
#include "adclient/landing/VelmoSearchViewController.h"

#include <algorithm>
#include <utility>

#include "adclient/core/VelmoAd.h"
#include "adclient/landing/VelmoSearchBar.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoURLDownload.h"
#include "json/CJSONDeserializer.h"
#include "kit/core/EventLog.h"
#include "kit/core/NotificationCenter.h"
#include "kit/net/URL.h"
#include "kit/ui/controls/ActivityIndicator.h"
#include "kit/ui/controls/Keyboard.h"
#include "kit/ui/controls/TableViewCell.h"
#include "kit/ui/controls/WebView.h"

namespace velmo {

namespace {

// Reserved up front so the appends in suggestionAddressForText seldom reallocate; a longer address
// still grows past it.
constexpr size_t kSuggestionAddressCapacity = 512;

}  // namespace

std::shared_ptr<VelmoSearchViewController> VelmoSearchViewController::create() {
    return std::shared_ptr<VelmoSearchViewController>(new VelmoSearchViewController);
}

// Cancels every download still tracked and removes the keyboard observers registered for this
// page.
VelmoSearchViewController::~VelmoSearchViewController() {
    for (const auto& download : activeSuggestionDownloads_) {
        download->cancel();
    }
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
}

// The shared owner of this page as the derived type; the page must already be held by a
// shared_ptr, which create ensures.
std::shared_ptr<VelmoSearchViewController> VelmoSearchViewController::self() {
    return std::static_pointer_cast<VelmoSearchViewController>(shared_from_this());
}

void VelmoSearchViewController::presentFromView(const std::shared_ptr<kit::View>& adView,
                                                const std::shared_ptr<VelmoAd>& ad) {
    originalAdView_ = adView;
    originalAd_ = ad;
    // The ad view is held weakly (see its field); the ad is kept strongly, because searches and
    // suggestion addresses read it.
    commandeerScreenFromAdView(adView, TransitionMoveAdToTop);
}

void VelmoSearchViewController::loadViewWithBounds(kit::Rect bounds) {
    double width = bounds.width();
    double height = bounds.height();
    // The height comes from setSearchBarHeight; with its default of 0 the table and help page
    // start at the top.
    double fieldHeight = searchBarHeight_;
    auto page = view();
    page->setBackgroundColor(kit::Color::darkGray());

    searchBar_ =
        VelmoSearchBar::create(kit::Rect::make(0, 0, width, fieldHeight), tileImage_, tintColor_);
    // The page is the bar's delegate, the table's data source and delegate, and the help page's
    // delegate.
    searchBar_->setDelegate(self());
    searchBar_->setPlaceholder(placeholderText_.value_or(""));
    searchBar_->setAutoresizingMask(kit::FlexibleWidth);
    page->addSubview(searchBar_);

    suggestionTable_ =
        kit::TableView::create(kit::Rect::make(0, fieldHeight, width, height - fieldHeight));
    suggestionTable_->setDataSource(self());
    suggestionTable_->setDelegate(self());
    suggestionTable_->setScrollEnabled(true);
    // Stays hidden until an answer with suggestions arrives.
    suggestionTable_->setHidden(true);
    suggestionTable_->setAutoresizingMask(kit::FlexibleWidth);
    page->addSubview(suggestionTable_);

    activeSuggestionDownloads_.clear();

    // The help page takes the table's frame and is added after it, so it covers the table until
    // typing sends it to the back.
    if (webpageURL_) {
        webView_ =
            kit::WebView::create(kit::Rect::make(0, fieldHeight, width, height - fieldHeight));
        webView_->setAutoresizingMask(kit::FlexibleWidth);
        webView_->setDelegate(self());
        webView_->loadRequest(*webpageURL_);
        page->addSubview(webView_);
    }

    auto& center = kit::NotificationCenter::defaultCenter();
    // The callbacks capture only a weak pointer; once the page is gone they do nothing.
    std::weak_ptr<VelmoSearchViewController> weak = self();
    center.addObserver(self(), kit::Keyboard::kDidShowNotification,
                       [weak](const kit::Notification& notification) {
                           if (auto page = weak.lock()) {
                               page->keyboardDidShow(notification);
                           }
                       });
    center.addObserver(self(), kit::Keyboard::kWillHideNotification,
                       [weak](const kit::Notification& notification) {
                           if (auto page = weak.lock()) {
                               page->keyboardWillHide(notification);
                           }
                       });
}

void VelmoSearchViewController::landingPageDidAppear() {
    // Raises the keyboard as soon as the page is on screen.
    searchBar_->becomeFirstResponder();
}

void VelmoSearchViewController::landingPageDidDisappear() {
    // Stops keyboard observation before resigning, so a keyboard hide caused by resigning is not
    // handled here.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    searchBar_->resignFirstResponder();
}

void VelmoSearchViewController::didReceiveMemoryWarning() {
    // Drops the help page under memory pressure; searchBarTextDidChange and performSearch test
    // webView_ for null, so both keep working without it.
    if (webView_) {
        webView_->removeFromSuperview();
        webView_ = nullptr;
    }
    VelmoModalViewController::didReceiveMemoryWarning();
}

void VelmoSearchViewController::keyboardDidShow(const kit::Notification& notification) {
    // A missing bounds value counts as a keyboard 0 high; e.g. a 480-high page, a 44-high field
    // and a 216-high keyboard give a table 220 high.
    const auto* keyboard = notification.userInfoValue<kit::Rect>(kit::Keyboard::kBoundsUserInfoKey);
    double keyboardHeight = keyboard ? keyboard->height() : 0;
    double fieldHeight = searchBar_->bounds().height();
    kit::Rect page = view()->bounds();
    suggestionTable_->setFrame(kit::Rect::make(0, fieldHeight, page.width(),
                                               page.height() - fieldHeight - keyboardHeight));
}

void VelmoSearchViewController::keyboardWillHide(const kit::Notification&) {
    // Gives the table back the full height under the field.
    double fieldHeight = searchBar_->bounds().height();
    kit::Rect page = view()->bounds();
    suggestionTable_->setFrame(
        kit::Rect::make(0, fieldHeight, page.width(), page.height() - fieldHeight));
}

void VelmoSearchViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    if (webView_) {
        // An empty field brings the help page back over the table; any text sends it behind.
        if (text.empty()) {
            view()->bringSubviewToFront(webView_);
        } else {
            view()->sendSubviewToBack(webView_);
        }
    }
    // Suggestions are fetched only when the ad has a suggestion address and there is text;
    // otherwise the list is cleared and the table hidden.
    if (originalAd_ && originalAd_->suggestionUrl() && !text.empty()) {
        startSuggestionDownload(text);
        return;
    }
    clearSuggestions();
}

std::string VelmoSearchViewController::suggestionAddressForText(const std::string& text) const {
    std::string address;
    address.reserve(kSuggestionAddressCapacity);
    // Callers reach this only when the ad has a suggestion address, so the fallback adds nothing.
    address += originalAd_->suggestionUrl().value_or("");
    address += VelmoAdNetwork::Suggestions::kQueryParameter;
    address += kit::addingQueryComponentEscapes(text);
    // Each demographic pair is appended as "&key=value", with both sides escaped.
    for (const auto& [key, value] : originalAd_->userDemographicInfo()) {
        address += '&';
        address += kit::addingQueryComponentEscapes(key);
        address += '=';
        address += kit::addingQueryComponentEscapes(value);
    }
    return address;
}

void VelmoSearchViewController::startSuggestionDownload(const std::string& text) {
    auto download = VelmoURLDownload::create();
    download->setDelegate(self(), &VelmoSearchViewController::suggestionDownloadDidSucceed,
                          &VelmoSearchViewController::suggestionDownloadDidFail);
    // The text is the download's tag; on success it is compared with the field so that stale
    // answers are dropped.
    download->setIdentifier(text);
    // The set keeps the download alive until it succeeds, fails or is cancelled.
    activeSuggestionDownloads_.insert(download);
    download->loadContentsOfURLAtString(suggestionAddressForText(text));
}

void VelmoSearchViewController::clearSuggestions() {
    suggestionTable_->setHidden(true);
    suggestionList_.reset();
    suggestionTable_->reloadData();
}

std::optional<std::vector<std::string>> VelmoSearchViewController::suggestionsFromData(
    std::string_view data) {
    // The byte cap is checked before parsing, so an oversized answer is never parsed.
    if (data.size() > kMaximumSuggestionBytes) {
        return std::nullopt;
    }
    auto answer = velmo_json::CJSONDeserializer::deserializer()->deserialize(data);
    const kit::Value* list = answer && answer->isDictionary()
                                 ? answer->get(VelmoAdNetwork::Suggestions::kResultsKey)
                                 : nullptr;
    // If the answer is not an object, has no results key, or holds something other than a
    // non-empty array there, the result is no list.
    if (!list || !list->isArray() || list->size() == 0) {
        return std::nullopt;
    }
    std::vector<std::string> suggestions;
    for (size_t i = 0; i < list->size(); ++i) {
        const kit::Value& item = (*list)[i];
        // A single non-text item rejects the whole answer, even one past the cap.
        if (!item.isString()) {
            return std::nullopt;
        }
        // Items beyond the cap are still read and checked but not kept; e.g. an answer of 60 texts
        // gives the first 50.
        if (suggestions.size() < kMaximumSuggestions) {
            suggestions.emplace_back(item.asString());
        }
    }
    return suggestions;
}

void VelmoSearchViewController::suggestionDownloadDidSucceed(VelmoURLDownload& download) {
    // Keeps the page alive for the rest of the call, whatever the steps below release.
    auto protect = shared_from_this();
    // Only the answer for the field's current text is shown; other answers are just forgotten.
    if (download.identifier() == searchBar_->text()) {
        suggestionList_ = suggestionsFromData(download.data().value_or(""));
        // A rejected answer clears the list; the table keeps its visibility but reloads with no
        // rows.
        if (suggestionList_) {
            suggestionTable_->setHidden(false);
        }
        suggestionTable_->reloadData();
    }
    forgetDownload(download);
}

void VelmoSearchViewController::suggestionDownloadDidFail(VelmoURLDownload& download) {
    auto protect = shared_from_this();
    searchBar_->setUserInteractionEnabled(true);
    forgetDownload(download);
}

void VelmoSearchViewController::forgetDownload(VelmoURLDownload& download) {
    // Takes a shared owner before erasing, so the download outlives its removal from the set while
    // this call still uses it.
    auto keep = download.shared_from_this();
    download.cancel();
    activeSuggestionDownloads_.erase(keep);
}

int VelmoSearchViewController::tableViewNumberOfRowsInSection(kit::TableView&, int) {
    return suggestionList_ ? int(suggestionList_->size()) : 0;
}

std::shared_ptr<kit::TableViewCell> VelmoSearchViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, kit::IndexPath indexPath) {
    // Rows past the end of the list, or rows when there is no list, give no cell.
    if (!suggestionList_ || size_t(indexPath.row) >= suggestionList_->size()) {
        return nullptr;
    }
    const std::string& suggestion = (*suggestionList_)[size_t(indexPath.row)];
    // The suggestion text is also the reuse identifier, so a reused cell already shows the same
    // text and needs no update.
    if (auto reused = table.dequeueReusableCellWithIdentifier(suggestion)) {
        return reused;
    }
    auto cell = kit::TableViewCell::create({}, suggestion);
    cell->setText(suggestion);
    cell->setFont(kit::Font::fontWithName("Helvetica", kSuggestionFontSize));
    return cell;
}

void VelmoSearchViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                 kit::IndexPath indexPath) {
    // Reads the text back from the cell; when the table gives no cell, performSearch does nothing.
    auto cell = table.cellForRowAtIndexPath(indexPath);
    performSearch(cell ? std::optional(cell->text()) : std::nullopt);
}

void VelmoSearchViewController::searchBarSearchButtonClicked(kit::SearchBar&) {
    performSearch(searchBar_->text());
}

void VelmoSearchViewController::searchBarCancelButtonClicked(kit::SearchBar&) {
    // relinquishScreen may release other owners, so the page holds itself until the call ends.
    auto protect = shared_from_this();
    searchBar_->resignFirstResponder();
    relinquishScreen();
}

void VelmoSearchViewController::performSearch(const std::optional<std::string>& text) {
    // With no text (no cell) or no ad, nothing happens.
    if (!text || !originalAd_) {
        return;
    }
    auto protect = shared_from_this();
    // Locks the field and hides Cancel while the click is handled.
    searchBar_->setUserInteractionEnabled(false);
    searchBar_->setShowsCancelButton(false);
    // Answers for the typed text no longer matter, and a late failure must not re-enable the
    // field of a search in progress.
    for (const auto& download : std::exchange(activeSuggestionDownloads_, {})) {
        download->cancel();
    }
    kit::EventLog::record(kit::EventType::Search, [&] {
        return kit::Event::Fields{{"query", *text}};
    });
    // Demographic pairs go first, minus any query key, then the searched text goes under the query
    // key, so the ad's own query value never replaces the search.
    std::vector<std::pair<std::string, kit::Value>> data;
    for (auto& [key, value] : originalAd_->userDemographicInfo()) {
        if (key != VelmoAdNetwork::ClickDataKey::kQuery) {
            data.emplace_back(key, kit::Value(value));
        }
    }
    data.emplace_back(std::string(VelmoAdNetwork::ClickDataKey::kQuery), kit::Value(*text));
    originalAd_->clickWithData(kit::Value::dictionary(std::move(data)));

    // The frame is read before removal so the spinner is centred where the table was; e.g. a table
    // at y = 44, 320 by 436, puts the spinner at (147.5, 249.5).
    kit::Rect tableFrame = suggestionTable_->frame();
    suggestionTable_->removeFromSuperview();
    if (webView_) {
        webView_->removeFromSuperview();
    }
    // Shows the searched text, which for a tapped suggestion differs from what was typed.
    searchBar_->setText(*text);
    spinner_ = kit::ActivityIndicator::create(kit::ActivityIndicatorViewStyle::White);
    spinner_->setFrame(kit::Rect::make(tableFrame.midX() - kSpinnerSide / 2,
                                       tableFrame.midY() - kSpinnerSide / 2, kSpinnerSide,
                                       kSpinnerSide));
    spinner_->startAnimating();
    view()->addSubview(spinner_);
}

void VelmoSearchViewController::webViewWebProcessDidTerminate(kit::WebView&, const std::string&) {
    showPageEndedAlert();
}

}  // namespace velmo
