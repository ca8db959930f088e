#pragma once

// What Torvane tells the ad client before it asks for the first ad: the endpoints, from
// VELMO_AD_SERVER and VELMO_STATIC_BASE (development, tests, the demo; the ad client itself reads
// no environment), and the user's privacy choices, kept as preferences in the documents folder
// (Preferences/torvane.json) with the command line's choices on top for the run. Main thread.

#include <optional>
#include <string>

#include "Classes/CommandLine.h"
#include "adclient/core/VelmoView.h"

namespace torvane {

struct AdClientSettings {
    // Empty: the ad client's built-in endpoint.
    std::string adServerEndpoint;
    std::string staticContentBase;
    velmo::VelmoPrivacy privacy;

    // The keys of the preferences file: "limitAdTracking" and "childDirected" (booleans) and
    // "adConsent" (a string).
    static constexpr const char* kPreferencesFile = "Preferences/torvane.json";

    // The endpoints from the environment and the privacy choices from the preferences file;
    // a file that is missing or unreadable leaves every choice unmade.
    static AdClientSettings fromEnvironmentAndPreferences();
    static velmo::VelmoPrivacy privacyPreferences(const std::string& path);

    // The command line's privacy switches turn choices on for the run; its consent replaces the
    // preferred one.
    void overrideWith(const CommandLineOptions& options);

    // Hands the settings to the ad client.
    void apply() const;
};

}  // namespace torvane
