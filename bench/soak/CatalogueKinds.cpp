/*
 * Holds the fixed table of catalogue kinds and checks it against the ad files of a folder.
 * catalogueKinds hands out the table as a span. catalogueMismatches collects the stems of the
 * folder's .json files into a set, strikes off each row's name, and reports both the rows left
 * without a file and the files left without a row.
 */
#include "bench/soak/CatalogueKinds.h"

#include <array>
#include <set>

namespace {

// Phone calls need no confirmation on this system's version, so a call click dials at once.
constexpr std::array kKinds = {
    CatalogueKind{"text_url", true, ClickOutcome::LandingPage},
    CatalogueKind{"text_canvas", true, ClickOutcome::LandingPage},
    CatalogueKind{"text_canvas_quotes", true, ClickOutcome::LandingPage},
    CatalogueKind{"search_box", true, ClickOutcome::LandingPage},
    CatalogueKind{"text_call", true, ClickOutcome::PlatformURL},
    CatalogueKind{"text_call_direct", true, ClickOutcome::PlatformURL},
    CatalogueKind{"text_contact", true, ClickOutcome::Alert},
    CatalogueKind{"text_app", true, ClickOutcome::PlatformURL},
    CatalogueKind{"text_itunes", true, ClickOutcome::PlatformURL},
    CatalogueKind{"flex_showcase", true, ClickOutcome::LandingPage},
    CatalogueKind{"flex_motion", true, ClickOutcome::LandingPage},
    CatalogueKind{"banner_url", true, ClickOutcome::LandingPage},
    CatalogueKind{"banner_canvas", true, ClickOutcome::LandingPage},
    CatalogueKind{"fail_click", true, ClickOutcome::ClickFails},
    CatalogueKind{"fail_no_text", false, ClickOutcome::ClickFails},
    CatalogueKind{"fail_icon_missing", false, ClickOutcome::ClickFails},
};

}  // namespace

std::span<const CatalogueKind> catalogueKinds() {
    return kKinds;
}

std::vector<std::string> catalogueMismatches(const std::filesystem::path& adsFolder) {
    std::set<std::string> inCatalogue;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder yield no entries instead of
    // throwing, so every row then reports "not in".
    for (const auto& entry : std::filesystem::directory_iterator(adsFolder, error)) {
        if (entry.path().extension() == ".json") {
            inCatalogue.insert(entry.path().stem().string());
        }
    }
    std::vector<std::string> mismatches;
    for (const auto& kind : kKinds) {
        // erase returns how many were removed, so 0 means no file for this row; matched names
        // leave the set, so only rowless files remain. With files text_url.json and extra.json,
        // the row text_url matches and "extra: in the catalogue…" follows.
        if (!inCatalogue.erase(kind.name)) {
            mismatches.push_back(std::string(kind.name) + ": not in " + adsFolder.string());
        }
    }
    // The set iterates in sorted order, so these lines come after the row lines, by name.
    for (const auto& name : inCatalogue) {
        mismatches.push_back(name + ": in the catalogue but not in the soak's table");
    }
    return mismatches;
}
