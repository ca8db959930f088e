#pragma once

// VelmoLocalizer: the user-visible texts of the ad client. Downloads, once per language, a strings
// table from the static-content server into the documents folder, and looks texts up by their
// English wording (a text without a translation is shown as it is). Also reports the preferred
// language and the current locale. A process-wide singleton, never destroyed; main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/PropertyList.h"

namespace velmo {

class VelmoURLDownload;

class VelmoLocalizer : public std::enable_shared_from_this<VelmoLocalizer> {
  public:
    static VelmoLocalizer& sharedLocalizer();
    VelmoLocalizer(const VelmoLocalizer&) = delete;
    VelmoLocalizer& operator=(const VelmoLocalizer&) = delete;

    // The documents folder's "velmo/localization_cache/20090609", created on first use.
    static const std::string& cacheFolder();

    // Starts the download of the preferred language's table unless its file exists (an empty file
    // marks a language the server does not have).
    void downloadResourcesIfNecessary();
    // The translation of `key`, or `key` when there is none or it is empty.
    std::string localizedStringForKey(std::string_view key);
    // The first of "AppleLanguages", read once; "en" when there is none.
    const std::string& preferredLanguage() const { return preferredLanguage_; }
    // "AppleLocale" when it is a string; read at every call.
    std::optional<std::string> currentLocale() const;
    std::string stringsPathForLanguage(std::string_view language) const;
    // Reads the preferred language's table once; a missing or malformed one reads as empty, and a
    // malformed one is removed so that it is downloaded again.
    void loadStrings();

    void downloadDidSucceed(VelmoURLDownload& download);
    void downloadDidFail(VelmoURLDownload& download);

    // Forgets the table and the downloads in flight and reads the preferred language again
    // (tests).
    void resetForTesting();
    // Strings downloads started and not yet finished.
    size_t downloadsInFlight() const { return downloads_.size(); }

  private:
    VelmoLocalizer();
    static std::string readPreferredLanguage();
    void release(VelmoURLDownload& download);
    // True when the server answered that it has no table for the language (404 or 410).
    static bool languageIsMissing(const VelmoURLDownload& download);

    std::optional<kit::StringsTable> strings_;
    std::string preferredLanguage_;
    // Downloads in flight, owned until their callback.
    std::vector<std::shared_ptr<VelmoURLDownload>> downloads_;
};

}  // namespace velmo
