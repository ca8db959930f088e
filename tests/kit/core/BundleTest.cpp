// The main bundle carries the build's identity until the application sets its own, which then
// replaces every identity key; the executable is the running program's name.

#include <gtest/gtest.h>

#include <errno.h>

#include <string>

#include "kit/core/Bundle.h"
#include "kit/core/BundleInfo.h"

namespace kit {

namespace {

std::string mainValue(const char* key) {
    return Bundle::mainBundle().objectForInfoDictionaryKey(key).value_or("(missing)");
}

TEST(BundleTest, TheApplicationsIdentityReplacesTheBuildsIdentity) {
    EXPECT_EQ(mainValue("CFBundleIdentifier"), kBundleIdentifier);
    EXPECT_EQ(mainValue("CFBundleName"), kBundleName);
    EXPECT_EQ(mainValue("CFBundleVersion"), kBundleVersion);
    EXPECT_FALSE(Bundle::hasApplicationIdentity());

    Bundle::setApplicationIdentity({"com.example.BannerDemo", "Banner Demo", "2.1"});
    static const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"CFBundleIdentifier", "com.example.BannerDemo"},
        {"CFBundleName", "Banner Demo"},
        {"CFBundleDisplayName", "Banner Demo"},
        {"CFBundleVersion", "2.1"},
        {"CFBundleShortVersionString", "2.1"},
        {"CFBundleExecutable", program_invocation_short_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(mainValue(c.key), c.value);
    }
    EXPECT_TRUE(Bundle::hasApplicationIdentity());
}

}  // namespace

}  // namespace kit
