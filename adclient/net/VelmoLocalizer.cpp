/*
 * Looks up user-visible texts in a per-language strings table that is downloaded once into a
 * folder named after the client date and read into memory on first lookup.
 * downloadResourcesIfNecessary starts a VelmoURLDownload with the language as its identifier and
 * holds it in downloads_. Its success or failure callback writes the file, or an empty marker for
 * a language the server lacks, and then releases it. loadStrings then parses the file once, and
 * localizedStringForKey falls back to the key itself.
 */
#include "adclient/net/VelmoLocalizer.h"

#include <algorithm>

#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoURLDownload.h"
#include "kit/core/FileManager.h"
#include "kit/core/UserDefaults.h"

namespace velmo {

VelmoLocalizer& VelmoLocalizer::sharedLocalizer() {
    // The instance is owned by a never-freed shared_ptr so that shared_from_this works when it
    // registers itself as a download delegate.
    static auto* instance = new std::shared_ptr<VelmoLocalizer>(new VelmoLocalizer);
    return **instance;
}

VelmoLocalizer::VelmoLocalizer() : preferredLanguage_(readPreferredLanguage()) {
    cacheFolder();
}

const std::string& VelmoLocalizer::cacheFolder() {
    static const std::string* folder = [] {
        auto path = new std::string(kit::FileManager::appendingPathComponent(
            kit::FileManager::documentsDirectory(),
            "velmo/localization_cache/" + std::string(VelmoAdNetwork::kClientDate)));
        kit::FileManager::createDirectoryAtPath(*path, true);
        return path;
    }();
    return *folder;
}

std::string VelmoLocalizer::readPreferredLanguage() {
    auto languages = kit::UserDefaults::standardUserDefaults().stringArrayForKey("AppleLanguages");
    if (!languages || languages->empty()) {
        return "en";
    }
    return languages->front();
}

std::optional<std::string> VelmoLocalizer::currentLocale() const {
    return kit::UserDefaults::standardUserDefaults().stringForKey("AppleLocale");
}

std::string VelmoLocalizer::stringsPathForLanguage(std::string_view language) const {
    std::string name = std::string(language) + std::string(VelmoAdNetwork::kStringsTableExtension);
    return kit::FileManager::appendingPathComponent(cacheFolder(), *kit::safeFileName(name));
}

void VelmoLocalizer::downloadResourcesIfNecessary() {
    if (kit::FileManager::fileExistsAtPath(stringsPathForLanguage(preferredLanguage_))) {
        return;
    }
    auto download = VelmoURLDownload::create();
    download->setDelegate(shared_from_this(), &VelmoLocalizer::downloadDidSucceed,
                          &VelmoLocalizer::downloadDidFail);
    download->setIdentifier(preferredLanguage_);
    downloads_.push_back(download);
    download->loadContentsOfURLAtString(VelmoAdNetwork::stringsTableURL(preferredLanguage_));
}

void VelmoLocalizer::downloadDidSucceed(VelmoURLDownload& download) {
    // The path comes from the download's identifier, not preferredLanguage_, so a table lands
    // under the language it was requested for.
    kit::FileManager::writeAtomically(stringsPathForLanguage(download.identifier().value_or("")),
                                      download.data().value_or(""));
    release(download);
}

void VelmoLocalizer::downloadDidFail(VelmoURLDownload& download) {
    // Only an answer that the table is not there marks the language as missing; a passing server
    // error must not, and neither may any failure replace a table another download has stored.
    auto path = stringsPathForLanguage(download.identifier().value_or(""));
    if (languageIsMissing(download) && !kit::FileManager::fileExistsAtPath(path)) {
        kit::FileManager::createFileAtPath(path, "");
    }
    release(download);
}

bool VelmoLocalizer::languageIsMissing(const VelmoURLDownload& download) {
    // Only an HTTP error carries a status worth judging; any other failure never marks the
    // language missing.
    if (!download.error() || download.error()->code != VelmoURLDownload::HTTPError) {
        return false;
    }
    auto status = download.statusCode();
    return status == VelmoAdNetwork::kNotFoundStatusCode ||
           status == VelmoAdNetwork::kGoneStatusCode;
}

void VelmoLocalizer::release(VelmoURLDownload& download) {
    // Cancelled, then removed from downloads_ by identity, which ends the localizer's ownership of
    // it.
    download.cancel();
    std::erase_if(downloads_, [&](const auto& held) { return held.get() == &download; });
}

void VelmoLocalizer::loadStrings() {
    if (strings_) {
        return;
    }
    auto path = stringsPathForLanguage(preferredLanguage_);
    auto contents = kit::FileManager::contentsAtPath(path);
    auto table = contents ? kit::propertyListFromStringsData(*contents) : std::nullopt;
    // An empty file is the missing-language marker. It is kept, so the table is not requested
    // again, and it reads as an empty table.
    bool isMissingLanguageMarker = contents && contents->empty();
    if (!table && !isMissingLanguageMarker) {
        // A table that cannot be read or does not parse is dropped, so that the next ad request
        // fetches it again.
        kit::FileManager::removeItemAtPath(path);
    }
    strings_ = table ? std::move(*table) : kit::StringsTable();
}

std::string VelmoLocalizer::localizedStringForKey(std::string_view key) {
    loadStrings();
    auto it = strings_->find(key);
    // An empty translation counts as none; for example, a table entry "Back" = "" still shows
    // "Back".
    if (it == strings_->end() || it->second.empty()) {
        return std::string(key);
    }
    return it->second;
}

void VelmoLocalizer::resetForTesting() {
    for (auto& download : std::exchange(downloads_, {})) {
        download->cancel();
    }
    strings_.reset();
    preferredLanguage_ = readPreferredLanguage();
}

}  // namespace velmo
