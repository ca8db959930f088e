#pragma once

// The back/forward list of a web view: the URLs visited, and where in them the view stands.
// A plain value owned by its web view; main thread only.

#include <string>
#include <vector>

namespace kit {

class WebViewHistory {
  public:
    // A new page: drops the forward entries and goes to `url`.
    void visit(const std::string& url) {
        entries_.resize(position_);
        entries_.push_back(url);
        position_ = entries_.size();
    }
    bool canGoBack() const { return position_ > 1; }
    bool canGoForward() const { return position_ < entries_.size(); }
    // Each returns false when there is nowhere to go.
    bool goBack() {
        if (!canGoBack()) {
            return false;
        }
        --position_;
        return true;
    }
    bool goForward() {
        if (!canGoForward()) {
            return false;
        }
        ++position_;
        return true;
    }
    // The current URL, empty before the first visit.
    std::string current() const { return position_ > 0 ? entries_[position_ - 1] : std::string(); }

  private:
    std::vector<std::string> entries_;
    size_t position_ = 0;  // one past the current entry
};

}  // namespace kit
