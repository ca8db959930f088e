#pragma once

// The hosts this build can run on, in one table: each row names a host, says whether it can run
// here and now, and makes it. `chooseHost` picks the row for the command line; `main.cpp` makes
// its host through it. HostTable.cpp is the only file that names concrete hosts: a new host is a
// folder of its own and a row there. Main thread only.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hosts/Host.h"

namespace hosts {

struct HostRow {
    std::string_view name;
    // Whether the host can run here and now (a display opens, say); called only for the host
    // about to be made. Null when this build lacks the host.
    bool (*available)();
    // Why it cannot run, when `available` says no or this build lacks it.
    std::string_view unavailableReason;
    // Makes the host, which then installs itself. Null when this build lacks the host.
    std::unique_ptr<Host> (*create)(Instance instance);

    bool isBuilt() const { return available && create; }
};

// The host to make, or a usage error that says why there is none.
struct HostChoice {
    const HostRow* row = nullptr;
    std::string error;
};

// Every row, the hosts this build lacks included.
std::span<const HostRow> hostTable();

// True when the environment names a display (WAYLAND_DISPLAY or DISPLAY).
bool displayNamed();

// The host named by --host when one is (an error when the table does not have it or it cannot
// run); else the desktop host when a display is named and it can run, and the headless host
// otherwise (logging why, when the desktop host was wanted).
HostChoice chooseHost(std::span<const HostRow> table, const std::optional<std::string>& requested,
                      bool displayNamed);

}  // namespace hosts
