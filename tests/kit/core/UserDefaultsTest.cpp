/*
 * Tests how the language list and locale identifier are derived from environment-style strings. It
 * also tests how values set on the standard defaults override the derived ones until they are
 * removed or reset.
 */
#include "kit/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UserDefaultsTest, DerivesLanguagesAndLocaleFromTheEnvironment) {
    // languageList defaults to empty, as when no list is set. The languages come from the list
    // when it yields an entry and otherwise from the locale. Unusable locales such as C, POSIX,
    // empty or a path fall back to en and en_US.
    static const struct {
        const char* languageList = "";
        const char* locale;
        std::vector<std::string> languages;
        const char* localeIdentifier;
    } cases[] = {
        {.locale = "en_US.UTF-8", .languages = {"en"}, .localeIdentifier = "en_US"},
        {.locale = "de_DE.UTF-8@euro", .languages = {"de"}, .localeIdentifier = "de_DE"},
        {.languageList = "fr:de_DE:fr_CA",
         .locale = "de_DE.UTF-8",
         .languages = {"fr", "de"},
         .localeIdentifier = "de_DE"},
        {.locale = "C", .languages = {"en"}, .localeIdentifier = "en_US"},
        {.locale = "POSIX", .languages = {"en"}, .localeIdentifier = "en_US"},
        {.locale = "", .languages = {"en"}, .localeIdentifier = "en_US"},
        {.locale = "zh_CN.UTF-8", .languages = {"zh-Hans"}, .localeIdentifier = "zh_CN"},
        {.locale = "zh_TW.UTF-8", .languages = {"zh-Hant"}, .localeIdentifier = "zh_TW"},
        {.languageList = "zh_HK:zh",
         .locale = "ja_JP",
         .languages = {"zh-Hant", "zh-Hans"},
         .localeIdentifier = "ja_JP"},
        {.languageList = "::",
         .locale = "pt_BR.UTF-8",
         .languages = {"pt"},
         .localeIdentifier = "pt_BR"},
        {.locale = "../../x", .languages = {"en"}, .localeIdentifier = "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.languageList) + " | " + c.locale);
        // In the list case each entry loses its region, and fr_CA, already present as fr, is not
        // repeated. Chinese entries map by region to the Hant or Hans script form.
        EXPECT_EQ(kit::languagesFromLocale(c.languageList, c.locale), c.languages);
        EXPECT_EQ(kit::localeIdentifierFromLocale(c.locale), c.localeIdentifier);
    }
}

TEST(UserDefaultsTest, OverridesWinUntilRemoved) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The test works on the shared standard defaults, so it saves the value derived from the
    // environment first and compares against it once the override is removed.
    auto fromEnvironment = defaults.stringArrayForKey("AppleLanguages");
    ASSERT_TRUE(fromEnvironment);
    EXPECT_FALSE(fromEnvironment->empty());
    EXPECT_TRUE(defaults.stringForKey("AppleLocale"));

    defaults.setStringArray({"ja", "en"}, "AppleLanguages");
    // An empty array stored under the locale key makes that value an array, so the string getter
    // returns nothing for it.
    defaults.setStringArray({}, "AppleLocale");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"ja", "en"}));
    EXPECT_FALSE(defaults.stringForKey("AppleLocale")) << "not a string";

    defaults.removeObjectForKey("AppleLanguages");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), fromEnvironment);
    // resetForTesting drops the remaining locale override, so the derived locale is back for later
    // tests.
    defaults.resetForTesting();
    EXPECT_TRUE(defaults.stringForKey("AppleLocale"));
}

}  // namespace
