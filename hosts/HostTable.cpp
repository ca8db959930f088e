/*
 * Holds the host rows this build knows and picks one for a launch. The desktop row is real only
 * when TORVANE_DESKTOP_HOST is defined; otherwise it stays in the table with null functions and a
 * reason, so it can still be named and explained. `chooseHost` honours `--host` first, then tries
 * the desktop row when a display is named, and otherwise falls back to the headless row.
 */
#include "hosts/HostTable.h"

#include <algorithm>
#include <cstdlib>

#include "hosts/headless/HeadlessHost.h"
#include "kit/core/Log.h"
#ifdef TORVANE_DESKTOP_HOST
#include "hosts/desktop/DesktopHost.h"
#endif

namespace hosts {

namespace {

// The host wanted where a display is named, and the one that runs everywhere.
constexpr std::string_view kDisplayHost = "desktop";
// With `kRows` the headless row is found and always available; a table without such a name yields
// a null row and an empty error.
constexpr std::string_view kEverywhereHost = "headless";

#ifdef TORVANE_DESKTOP_HOST
// `openDisplay` tries `gtk_init_check` once per process and returns that same answer on every
// later call.
constexpr HostRow kDesktop = {
    .name = "desktop",
    .available = [] { return desktop::DesktopHost::openDisplay(); },
    .unavailableReason = "no display could be opened (DISPLAY or WAYLAND_DISPLAY)",
    .create = [](Instance instance) -> std::unique_ptr<Host> {
        return std::make_unique<desktop::DesktopHost>(desktop::URLOpening::RecordAndOpenOnDesktop,
                                                      instance);
    },
};
#else
// Both functions are null, so `isBuilt` is false: the row is left out of `builtNames`, `canRun`
// refuses it, and its reason answers `--host desktop`.
constexpr HostRow kDesktop = {
    .name = "desktop",
    .available = nullptr,
    .unavailableReason = "this build has no desktop host (GTK 4 and WebKitGTK 6.0 were not found)",
    .create = nullptr,
};
#endif

// Order sets the order of `builtNames`, for example "desktop, headless".
constexpr HostRow kRows[] = {
    kDesktop,
    {
        .name = "headless",
        .available = [] { return true; },
        .unavailableReason = "",
        .create = [](Instance) -> std::unique_ptr<Host> {
            return std::make_unique<headless::HeadlessHost>();
        },
    },
};

const HostRow* find(std::span<const HostRow> table, std::string_view name) {
    auto row = std::find_if(table.begin(), table.end(),
                            [name](const HostRow& row) { return row.name == name; });
    return row == table.end() ? nullptr : &*row;
}

bool canRun(const HostRow* row) {
    // `isBuilt` is checked first so that a null `available` is never called.
    return row && row->isBuilt() && row->available();
}

// "desktop, headless": the hosts this build has.
std::string builtNames(std::span<const HostRow> table) {
    std::string names;
    for (const auto& row : table) {
        if (row.isBuilt()) {
            // The first built name gets no separator: without the desktop host the list is just
            // "headless".
            names += (names.empty() ? "" : ", ") + std::string(row.name);
        }
    }
    return names;
}

HostChoice chooseRequested(std::span<const HostRow> table, const std::string& name) {
    const HostRow* row = find(table, name);
    if (canRun(row)) {
        return {row, ""};
    }
    // An unbuilt desktop gives "--host desktop: this build has no desktop host (...); this build
    // has: headless", and an unknown name gives `--host: unknown host "x"; this build has: ...`.
    std::string why = row ? "--host " + name + ": " + std::string(row->unavailableReason)
                          : "--host: unknown host \"" + name + "\"";
    return {nullptr, why + "; this build has: " + builtNames(table)};
}

}  // namespace

std::span<const HostRow> hostTable() {
    return kRows;
}

bool displayNamed() {
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset.
        if (value && *value) {
            return true;
        }
    }
    return false;
}

HostChoice chooseHost(std::span<const HostRow> table, const std::optional<std::string>& requested,
                      bool displayNamed) {
    if (requested) {
        return chooseRequested(table, *requested);
    }
    if (displayNamed) {
        const HostRow* wanted = find(table, kDisplayHost);
        if (canRun(wanted)) {
            return {wanted, ""};
        }
        // The reason is logged only when the table has the desktop row; with no such row the
        // fallback is silent.
        if (wanted) {
            kit::log("torvane: running headless: " + std::string(wanted->unavailableReason));
        }
    }
    return {find(table, kEverywhereHost), ""};
}

}  // namespace hosts
