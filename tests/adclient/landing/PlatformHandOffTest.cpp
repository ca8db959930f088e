// The gate of every hand-off to the platform: which URLs may leave, from where, how often per
// user action, and how refusals are logged.

#include <gtest/gtest.h>

#include "adclient/landing/VelmoPlatformHandOff.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/HostHooks.h"

namespace velmo {

namespace {

using Origin = VelmoPlatformHandOff::Origin;
using Verdict = VelmoPlatformHandOff::Verdict;

// Tests VelmoPlatformHandOff, which decides whether a URL may be handed to the platform. The
// host's openURL hook is replaced so that every hand-off is recorded in `opened` rather than acted
// on. The scheme is checked before the frame, and an allowed hand-off spends its user action, so
// one gate instance carries state from call to call. A reservation spends an action in advance,
// and handOffReserved later passes only an allowed URL. Refusals are logged once per scheme and
// reason. SetUp keeps the hooks it replaces, and TearDown puts them back.
class PlatformHandOffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = kit::HostHooks::install(
            {.openURL = [this](const std::string& url) { opened.push_back(url); }});
    }
    void TearDown() override { kit::HostHooks::install(std::move(previous)); }

    kit::HostHooks previous;
    std::vector<std::string> opened;
};

TEST_F(PlatformHandOffTest, OnlyWellFormedURLsOfAllowedSchemesMayLeave) {
    static const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://pizza.example/menu", true},
        {"https://pizza.example/", true},
        {"HTTPS://pizza.example/", true},
        {"tel:5551234", true},
        {"tel://5551234", true},
        {"mailto:orders@pizza.example", true},
        {"itms://itunes.apple.com/app/id1", true},
        {"itmss://itunes.apple.com/app/id1", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"smb://server/share", false},
        {"ssh://host", false},
        {"ghelp:gnome-terminal", false},
        {"sms:5551234", false},
        {"velmo://closecanvas", false},
        {"http://bad host/", false},
        {"no scheme at all", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The static check and a user tap agree on every URL. Scheme matching ignores case, a host
        // containing a space is refused, and an empty string is refused.
        EXPECT_EQ(VelmoPlatformHandOff::isAllowedURL(c.url), c.allowed);
        opened.clear();
        EXPECT_EQ(VelmoPlatformHandOff::handOffUserTap(c.url), c.allowed);
        // An allowed tap opens the URL exactly once; a refused one opens nothing.
        EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u);
    }
}

TEST_F(PlatformHandOffTest, AHandOffNeedsTheMainFrameAndAUserActionThatHasHandedNothingOver) {
    static const struct {
        const char* name;
        const char* url;
        Origin origin;
        Verdict verdict;
    } steps[] = {
        {"from a subframe", "tel:1", {.mainFrame = false, .userAction = 1}, Verdict::RefusedFrame},
        {"no user action", "tel:1", {.mainFrame = true}, Verdict::RefusedNoUserAction},
        {"scheme first", "smb://x/", {.mainFrame = false}, Verdict::RefusedScheme},
        {"first of action 1", "tel:1", {.mainFrame = true, .userAction = 1}, Verdict::Allowed},
        {"again for action 1",
         "tel:2",
         {.mainFrame = true, .userAction = 1},
         Verdict::RefusedSpent},
        {"an older action", "tel:3", {.mainFrame = true, .userAction = 0}, Verdict::RefusedSpent},
        {"action 2", "mailto:a@b.example", {.mainFrame = true, .userAction = 2}, Verdict::Allowed},
    };
    // One gate for all steps: spent actions carry over, so the order of the table matters.
    VelmoPlatformHandOff gate;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        opened.clear();
        // check() spends nothing, or the allowed steps would fail in handOff() right after it.
        EXPECT_EQ(gate.check(step.url, step.origin), step.verdict);
        // Leaving userAction unset gives RefusedNoUserAction, while an explicit 0 after action 1
        // gives RefusedSpent: a lower-numbered action is refused like a spent one.
        EXPECT_EQ(gate.handOff(step.url, step.origin), step.verdict == Verdict::Allowed);
        EXPECT_EQ(opened, step.verdict == Verdict::Allowed ? std::vector<std::string>{step.url}
                                                           : std::vector<std::string>{});
    }
}

TEST_F(PlatformHandOffTest, AReservationSpendsTheActionAndHandsOverItsResolvedURLOnly) {
    VelmoPlatformHandOff gate;
    Origin tap{.mainFrame = true, .userAction = 7};
    // A reservation opens nothing but spends action 7, as the next line shows.
    EXPECT_TRUE(gate.reserve("http://click.linksynergy.com/x", tap));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(gate.handOff("tel:1", tap)) << "the reservation spent action 7";
    // The resolved URL must itself pass the scheme check.
    EXPECT_FALSE(gate.handOffReserved("file:///etc/passwd"));
    EXPECT_TRUE(gate.handOffReserved("http://itunes.apple.com/app/id1"));
    EXPECT_EQ(opened, std::vector<std::string>{"http://itunes.apple.com/app/id1"});
}

TEST_F(PlatformHandOffTest, AFloodOfRefusalsIsLoggedOncePerSchemeAndReason) {
    VelmoPlatformHandOff gate;
    kit::LogCapture log;
    for (int i = 0; i < 40; ++i) {
        for (const char* url :
             {"smb://h/s", "ssh://h", "data:,x", "ghelp:x", "mailto:a@b.example"}) {
            // 40 rounds of 5 URLs make 200 refusals from a subframe. The four disallowed schemes
            // are refused for their scheme, and mailto is refused for its frame.
            gate.handOff(url, {.mainFrame = false});
        }
    }
    EXPECT_TRUE(opened.empty());
    // One line per distinct scheme and reason pair, whatever the repeat count.
    ASSERT_EQ(log.lines().size(), 5u);
    EXPECT_TRUE(log.contains(
        "Velmo: Refused to hand a \"smb\" link to the platform: not a scheme that may leave the "
        "application"));
    EXPECT_TRUE(log.contains(
        "Velmo: Refused to hand a \"mailto\" link to the platform: not from the page's main "
        "frame"));
    // From the main frame with no user action, mailto fails for a new reason and is logged once
    // more.
    gate.handOff("mailto:a@b.example", {.mainFrame = true});
    EXPECT_EQ(log.lines().size(), 6u) << "another reason for the same scheme is a new line";
}

}  // namespace

}  // namespace velmo
