// Where every click type leads: the landing page it opens, named as the event log names it, or
// the other outcome it has; a store link goes to the resolver whatever the click type.

#include "adclient/landing/VelmoLandingPages.h"

#include <gtest/gtest.h>

namespace velmo {

namespace {

TEST(VelmoLandingPagesTest, EveryClickTypeLeadsToItsPageOrOutcome) {
    constexpr const char* kStoreLink = "http://itunes.apple.com/app/id1?mt=8";
    constexpr const char* kWebPage = "http://example.test/page";
    static const struct {
        const char* clickType;  // nullptr: the ad has none
        const char* url;        // nullptr: the response gives none
        VelmoClickOutcome outcome;
        const char* page;  // the class of the page a LandingPage outcome opens
    } cases[] = {
        {"app", kWebPage, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"app", nullptr, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"itunes", kWebPage, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"url", kWebPage, VelmoClickOutcome::LandingPage, "VelmoBrowserController"},
        {"url", nullptr, VelmoClickOutcome::LandingPage, "VelmoBrowserController"},
        {"url", kStoreLink, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"canvas", kWebPage, VelmoClickOutcome::LandingPage, "VelmoCanvasController"},
        {"canvas", kStoreLink, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"call", "tel://5551234", VelmoClickOutcome::Call, nullptr},
        {"contact", nullptr, VelmoClickOutcome::Contact, nullptr},
        {"sms", kWebPage, VelmoClickOutcome::Platform, nullptr},
        {"sms", kStoreLink, VelmoClickOutcome::StoreLinkResolver, nullptr},
        {"URL", kWebPage, VelmoClickOutcome::Platform, nullptr},
        {"", kWebPage, VelmoClickOutcome::Platform, nullptr},
        {nullptr, kWebPage, VelmoClickOutcome::Platform, nullptr},
        {nullptr, nullptr, VelmoClickOutcome::Platform, nullptr},
    };
    auto optionalText = [](const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clickType ? c.clickType : "(none)") + " " +
                     (c.url ? c.url : "(none)"));
        VelmoClickRoute route =
            VelmoLandingPages::routeForClick(optionalText(c.clickType), optionalText(c.url));
        EXPECT_EQ(route.outcome, c.outcome);
        ASSERT_EQ(route.page != nullptr, c.page != nullptr);
        if (route.page) {
            EXPECT_EQ(route.page->className(), c.page);
        }
    }
}

}  // namespace

}  // namespace velmo
