/*
 * Collects the ad client's settings: endpoints from two environment variables, and privacy choices
 * from a JSON preferences file in the documents folder. overrideWith widens those choices with the
 * command line's before apply passes everything to the ad client's static setters.
 */
#include "Classes/AdClientSettings.h"

#include <cstdlib>

#include "json/CJSONDeserializer.h"
#include "kit/core/FileManager.h"

namespace torvane {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as an empty string.
    return value ? value : "";
}

bool booleanOf(const kit::Value& preferences, std::string_view key) {
    const kit::Value* value = preferences.get(key);
    // True only for a key present with boolean true; a missing key, a non-boolean or false all
    // give false.
    return value && value->isBool() && value->asBool();
}

}  // namespace

AdClientSettings AdClientSettings::fromEnvironmentAndPreferences() {
    return {.adServerEndpoint = environment("VELMO_AD_SERVER"),
            .staticContentBase = environment("VELMO_STATIC_BASE"),
            .privacy = privacyPreferences(kit::FileManager::appendingPathComponent(
                kit::FileManager::documentsDirectory(), kPreferencesFile))};
}

velmo::VelmoPrivacy AdClientSettings::privacyPreferences(const std::string& path) {
    auto bytes = kit::FileManager::contentsAtPath(path);
    auto preferences =
        bytes ? velmo_json::CJSONDeserializer::deserializer()->deserializeAsDictionary(*bytes)
              : std::nullopt;
    // A missing file, or content that is not a JSON dictionary, gives default privacy with no
    // choice made.
    if (!preferences) {
        return {};
    }
    velmo::VelmoPrivacy privacy;
    privacy.limitAdTracking = booleanOf(*preferences, "limitAdTracking");
    privacy.childDirected = booleanOf(*preferences, "childDirected");
    if (const kit::Value* consent = preferences->get("adConsent"); consent && consent->isString()) {
        privacy.consent = std::string(consent->asString());
    }
    return privacy;
}

void AdClientSettings::overrideWith(const CommandLineOptions& options) {
    // OR-ing means the command line can only switch these on; a preference of true stays true.
    privacy.limitAdTracking = privacy.limitAdTracking || options.limitAdTracking;
    privacy.childDirected = privacy.childDirected || options.childDirected;
    // An empty --ad-consent value still replaces the preferred consent.
    if (options.adConsent) {
        privacy.consent = options.adConsent;
    }
}

void AdClientSettings::apply() const {
    velmo::VelmoView::setAdServerEndpoint(adServerEndpoint);
    velmo::VelmoView::setStaticContentBase(staticContentBase);
    velmo::VelmoView::setPrivacy(privacy);
}

}  // namespace torvane
