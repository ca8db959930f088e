// Choosing the host from the table: --host and its shorthands, the default (desktop when a
// display is named, else headless, with a log line when the desktop host cannot run), and the
// usage errors that name the hosts this build has.

#include "hosts/HostTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"

namespace hosts {
namespace {

// Availability probes for the test rows: `yes` reports that a host can run, `no` that it cannot.
bool yes() {
    return true;
}
bool no() {
    return false;
}
// The first test only checks which row `chooseHost` picks and never calls a row's factory, so
// these rows can return null.
std::unique_ptr<Host> makeNothing(Instance) {
    return nullptr;
}

// The reason shared by the desktop rows; the expected texts show it after "running headless: " in
// the log or after "--host desktop: " in a usage error.
constexpr std::string_view kNoDisplay = "no display could be opened";

// A desktop row that can run, one that cannot (no display), one this build lacks.
constexpr HostRow kDesktopRunning{"desktop", yes, kNoDisplay, makeNothing};
// The probe answers false, so the default falls back to headless and an explicit --host desktop is
// refused, both quoting this row's reason.
constexpr HostRow kDesktopWithoutDisplay{"desktop", no, kNoDisplay, makeNothing};
// Null probe and factory; the expected usage error for this row lists only "headless" as this
// build's hosts.
constexpr HostRow kDesktopNotBuilt{"desktop", nullptr, "this build has no desktop host", nullptr};
// Headless always runs and has an empty reason.
constexpr HostRow kHeadless{"headless", yes, "", makeNothing};
// Opening a display is not even tried when no host that needs one is wanted.
constexpr HostRow kDesktopNotToBeAsked{"desktop",
                                       [] {
                                           // Records a nonfatal failure if the probe is ever
                                           // called, but still answers true so the case runs to
                                           // its end.
                                           ADD_FAILURE() << "the desktop host was asked";
                                           return true;
                                       },
                                       kNoDisplay, makeNothing};

TEST(HostTableTest, ChoosesTheRequestedOrTheDefaultHostOrSaysWhyNot) {
    // Cases where `chosen` is null expect a usage error equal to `errorOrLog`; otherwise
    // `errorOrLog` is the one expected log line, and an empty one means no log lines at all.
    static const struct {
        const char* name;
        HostRow desktop;
        std::optional<std::string> requested;
        bool displayNamed;
        const char* chosen;  // nullptr: a usage error
        const char* errorOrLog;
    } cases[] = {
        {"default with a display", kDesktopRunning, std::nullopt, true, "desktop", ""},
        {"default without a display", kDesktopNotToBeAsked, std::nullopt, false, "headless", ""},
        {"default, no display opens", kDesktopWithoutDisplay, std::nullopt, true, "headless",
         "torvane: running headless: no display could be opened"},
        {"default, not built", kDesktopNotBuilt, std::nullopt, true, "headless",
         "torvane: running headless: this build has no desktop host"},
        {"headless with a display", kDesktopNotToBeAsked, "headless", true, "headless", ""},
        {"desktop without a display named", kDesktopRunning, "desktop", false, "desktop", ""},
        {"desktop, no display opens", kDesktopWithoutDisplay, "desktop", true, nullptr,
         "--host desktop: no display could be opened; this build has: desktop, headless"},
        {"desktop, not built", kDesktopNotBuilt, "desktop", true, nullptr,
         "--host desktop: this build has no desktop host; this build has: headless"},
        {"unknown", kDesktopRunning, "x", true, nullptr,
         "--host: unknown host \"x\"; this build has: desktop, headless"},
    };
    // Each case gets its own `LogCapture`, so log lines from one case are not counted in the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        kit::LogCapture log;
        // Desktop comes before headless, and the "this build has:" lists follow that order.
        const HostRow table[] = {test.desktop, kHeadless};
        auto choice = chooseHost(table, test.requested, test.displayNamed);
        // For a usage error only the missing row and the error text are checked, not the log.
        if (!test.chosen) {
            EXPECT_EQ(choice.row, nullptr);
            EXPECT_EQ(choice.error, test.errorOrLog);
            continue;
        }
        ASSERT_NE(choice.row, nullptr);
        EXPECT_EQ(choice.row->name, test.chosen);
        EXPECT_EQ(choice.error, "");
        // `*test.errorOrLog` is false only for "", which expects an empty log.
        EXPECT_EQ(log.lines(), *test.errorOrLog ? std::vector<std::string>{test.errorOrLog}
                                                : std::vector<std::string>{});
    }
}

TEST(HostTableTest, TheBuildHasAHeadlessHostThatInstallsItselfWhileItLives) {
    // The real headless host installs hooks into the shared run loop and application, so both
    // start fresh here.
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::Application::shared().resetForTesting();
    auto table = hostTable();
    auto headless = std::find_if(table.begin(), table.end(),
                                 [](const HostRow& row) { return row.name == "headless"; });
    ASSERT_NE(headless, table.end());
    ASSERT_TRUE(headless->isBuilt());
    EXPECT_TRUE(headless->available());
    {
        // Joining is asked for, yet the headless host reports that it joined no running instance.
        auto host = headless->create(Instance::Joining);
        ASSERT_TRUE(host);
        EXPECT_FALSE(host->joinedRunningInstance());
        EXPECT_TRUE(kit::HostHooks::current().openURL);
    }
    // Once the host has been destroyed at the end of the block, the openURL hook is gone again.
    EXPECT_FALSE(kit::HostHooks::current().openURL);
    kit::Application::shared().resetForTesting();
}

}  // namespace
}  // namespace hosts
