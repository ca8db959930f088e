#pragma once

// Every ad of the local ad network's catalogue (tools/adnet/catalog/ads), with what the client
// makes of it: whether it loads, and where a tap on its banner leads. Constant data.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

enum class ClickOutcome {
    // A landing page opens over the screen.
    LandingPage,
    // An alert asks the user.
    Alert,
    // A URL is handed to the platform (a store link once resolved, a phone call).
    PlatformURL,
    // The click report fails; the banner stays as it was.
    ClickFails,
};

struct CatalogueKind {
    const char* name;
    // False for an ad the client must reject: it never shows, so it is never clicked.
    bool loads;
    ClickOutcome outcome;
};

std::span<const CatalogueKind> catalogueKinds();

// The catalogue's ads without a row, and the rows without an ad in `adsFolder`, as
// "name: reason" lines; empty when the table and the catalogue agree.
std::vector<std::string> catalogueMismatches(const std::filesystem::path& adsFolder);
