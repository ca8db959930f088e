/*
 * Tests the shared location manager against a manual clock, a simulated location service and the
 * cache file on disk. The shared instance keeps state between tests, so SetUp resets it. SetUp
 * also removes the cache file and clears any simulated location. Fixes reach the manager in one of
 * two ways: they are handed straight to its delegate callback, or updateIfAppropriate starts the
 * system manager and advancing the main run loop delivers the simulated fix. The cases cover
 * number formatting, which fixes are kept, the one-day staleness limit, denial, which cache files
 * are read, and the bundle identity in VelmoAppData.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>

#include "adclient/core/VelmoAppData.h"
#include "adclient/core/VelmoLocationManager.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

// One hour in seconds. Ages are built from it on either side of the one-day limit: 23 * kHour =
// 82800 s counts as fresh and 25 * kHour = 90000 s as stale.
constexpr double kHour = 3600;

class VelmoLocationManagerTest : public ::testing::Test {
  protected:
    // The run loop takes this fixture's clock first, so now() and the run loop agree on time. The
    // cache file is removed before resetForTesting, so the reset manager starts with no cached
    // location. Table tests call this again for each row.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(clock);
        kit::clearSimulatedLocation();
        kit::FileManager::removeItemAtPath(VelmoLocationManager::locationCachePath());
        manager().resetForTesting();
    }
    // Clearing the simulated location here lets a later test start with no location service;
    // DenialDisablesLocationForTheRun depends on that.
    void TearDown() override { kit::clearSimulatedLocation(); }

    static VelmoLocationManager& manager() { return VelmoLocationManager::sharedManager(); }
    // Time on the manual clock shared with the main run loop; it moves when the run loop is
    // advanced.
    double now() const { return clock->secondsSince1970(); }

    // The fix's timestamp is age seconds before now. For example, age 25 * kHour gives now() -
    // 90000.
    kit::Location fix(double latitude, double longitude, double accuracy, double age = 0) {
        return kit::Location{latitude, longitude, accuracy, now() - age};
    }

    // Backdates the file's modification time by age seconds, then resets the manager so it reads
    // the file again. Each ASSERT ends the test if its filesystem step fails.
    void writeCacheFile(const std::string& text, double age) {
        const auto& path = VelmoLocationManager::locationCachePath();
        ASSERT_TRUE(kit::FileManager::createFileAtPath(path, text));
        ASSERT_TRUE(kit::FileManager::setModificationDate(path, now() - age));
        manager().resetForTesting();
    }

    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
};

TEST_F(VelmoLocationManagerTest, FormatsLocationsWithSixDecimals) {
    EXPECT_EQ(VelmoLocationManager::stringForLocation(12.5, -45.25), "12.500000,-45.250000");
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) << "run scripts/install-deps.sh";
    EXPECT_EQ(VelmoLocationManager::stringForLocation(0.1234567, 179.9999999),
              "0.123457,180.000000");
    EXPECT_EQ(VelmoLocationManager::stringForTimestamp(1260662400.25), "1260662400.250000");
    // Puts the C locale back so later tests format numbers as usual.
    std::setlocale(LC_NUMERIC, "C");
}

// Each row says whether the fix is written to the cache and whether the system manager keeps
// updating afterwards. A fix within 0.001 of zero on both axes is dropped, while one axis near
// zero is kept. A fix 25 hours old is dropped and one 23 hours old is kept. An accuracy of 200.1 m
// is stored, but updating goes on, which 200.0 m does not.
TEST_F(VelmoLocationManagerTest, FiltersFixes) {
    static const struct {
        const char* name;
        double latitude, longitude, accuracy, age;
        bool written;
        bool keepsUpdating;
    } cases[] = {
        {"near (0, 0)", 0.0005, -0.0009, 10, 0, false, true},
        {"25 hours old", 12.5, -45.25, 10, 25 * kHour, false, true},
        {"23 hours old", 12.5, -45.25, 10, 23 * kHour, true, false},
        {"accuracy 200.0 m", 12.5, -45.25, 200.0, 0, true, false},
        {"accuracy 200.1 m", 12.5, -45.25, 200.1, 0, true, true},
        {"one axis near zero", 0.0005, 3, 10, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh manager, no cache file and the same clock time.
        SetUp();
        auto& system = manager().systemLocationManager();
        // Updating is started first so the row can show whether an accepted fix stops it.
        system.startUpdatingLocation();
        manager().locationManagerDidUpdateToLocation(
            system, fix(c.latitude, c.longitude, c.accuracy, c.age), std::nullopt);
        auto file = kit::FileManager::contentsAtPath(VelmoLocationManager::locationCachePath());
        EXPECT_EQ(file.has_value(), c.written);
        EXPECT_EQ(manager().locationString().has_value(), c.written);
        if (c.written) {
            // An accepted fix is stored in stringForLocation's form. lastUpdated is the current
            // clock time, even for the 23-hour-old fix, not the fix's timestamp.
            EXPECT_EQ(file, VelmoLocationManager::stringForLocation(c.latitude, c.longitude));
            EXPECT_EQ(manager().lastUpdated(), now());
        }
        EXPECT_EQ(system.isUpdatingLocation(), c.keepsUpdating);
    }
}

// The restored date comes from the file's modification time. A file backdated 7200 s gives
// lastUpdated = now - 7200, within a millisecond.
TEST_F(VelmoLocationManagerTest, CacheFileRestoresTheLocationAndItsDate) {
    writeCacheFile("12.500000,-45.250000", 2 * kHour);
    EXPECT_EQ(manager().locationString(), "12.500000,-45.250000");
    ASSERT_TRUE(manager().lastUpdated());
    EXPECT_NEAR(*manager().lastUpdated(), now() - 2 * kHour, 1e-3);
}

// The simulated fix has an accuracy of 65 m, inside the 200 m limit, so a started refresh is
// satisfied by the next run loop turn. Updating starts only when there is no cache or the cache is
// older than a day. Otherwise the cached string stays.
TEST_F(VelmoLocationManagerTest, RefreshesOnlyAStaleCache) {
    kit::setSimulatedLocation(48.85, 2.35, 65);
    static const struct {
        const char* name;
        std::optional<double> age;
        bool refreshes;
    } cases[] = {
        {"no cache", std::nullopt, true},
        {"written 23 hours ago", 23 * kHour, false},
        {"written 25 hours ago", 25 * kHour, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file and resetting for each row keeps one row's cache from leaking into the
        // next.
        kit::FileManager::removeItemAtPath(VelmoLocationManager::locationCachePath());
        manager().resetForTesting();
        if (c.age) {
            writeCacheFile("1.000000,2.000000", *c.age);
        }
        manager().updateIfAppropriate();
        EXPECT_EQ(manager().systemLocationManager().isUpdatingLocation(), c.refreshes);
        // advance(0) runs the run loop once, which delivers the simulated fix to a manager that is
        // updating.
        kit::RunLoop::main().advance(0);
        EXPECT_EQ(manager().locationString(),
                  c.refreshes ? "48.850000,2.350000" : "1.000000,2.000000");
    }
}

// After one delivered fix, moving the clock by exactly 86400 s does not make the cache stale; one
// more second does. The limit is therefore strictly more than a day.
TEST_F(VelmoLocationManagerTest, ADayLaterTheCacheIsRefreshedAgain) {
    kit::setSimulatedLocation(48.85, 2.35, 65);
    manager().updateIfAppropriate();
    kit::RunLoop::main().advance(0);
    ASSERT_EQ(manager().lastUpdated(), now());
    EXPECT_FALSE(manager().systemLocationManager().isUpdatingLocation());
    kit::RunLoop::main().advance(86400);
    manager().updateIfAppropriate();
    EXPECT_FALSE(manager().systemLocationManager().isUpdatingLocation()) << "exactly a day";
    kit::RunLoop::main().advance(1);
    manager().updateIfAppropriate();
    EXPECT_TRUE(manager().systemLocationManager().isUpdatingLocation());
}

// With no simulated location, services report as disabled. A location-domain error with code 0
// changes nothing. Only the denied code turns services off and stops running updates. After that,
// updateIfAppropriate does not start them again.
TEST_F(VelmoLocationManagerTest, DenialDisablesLocationForTheRun) {
    EXPECT_FALSE(manager().locationServicesEnabled()) << "no location service";
    kit::setSimulatedLocation(48.85, 2.35, 65);
    EXPECT_TRUE(manager().locationServicesEnabled());
    auto& system = manager().systemLocationManager();
    manager().locationManagerDidFailWithError(system, kit::Error{kit::kLocationErrorDomain, 0, {}});
    EXPECT_TRUE(manager().locationServicesEnabled()) << "other errors are ignored";
    system.startUpdatingLocation();
    manager().locationManagerDidFailWithError(
        system, kit::Error{kit::kLocationErrorDomain, kit::kLocationErrorDenied, {}});
    EXPECT_FALSE(manager().locationServicesEnabled());
    EXPECT_FALSE(system.isUpdatingLocation());
    manager().updateIfAppropriate();
    EXPECT_FALSE(system.isUpdatingLocation());
}

// A cache file holding bytes outside ASCII gives no location string.
TEST_F(VelmoLocationManagerTest, NonASCIICacheFileIsIgnored) {
    writeCacheFile("12.5\xC2\xB0", kHour);
    EXPECT_FALSE(manager().locationString());
}

// Only a short regular file holding a coordinate is taken; anything else is removed and the
// location refreshed.
TEST_F(VelmoLocationManagerTest, ACacheFileWithoutACoordinateIsDiscardedAndRefreshed) {
    namespace fs = std::filesystem;
    // Path of the cache entry that each row replaces with a regular file, a symlink or a FIFO.
    const std::string path = VelmoLocationManager::locationCachePath();
    // A file outside the cache path that the symlink row points at. Its content must survive when
    // the link is discarded.
    const std::string secret = (TemporaryDocuments::folder() / "secret").string();
    // Text writes the row's text as the file. LinkToSecret makes the cache path a symlink to
    // secret. FIFO makes it a named pipe.
    enum class Kind { Text, LinkToSecret, FIFO };
    // Kept: up to six decimals, fewer decimals, and the ±90 and ±180 edges. Discarded: links,
    // pipes, content around 300 KB, empty text, values out of range, nan, exponents, extra fields
    // or characters, a trailing newline, and a lone number.
    static const struct {
        const char* name;
        Kind kind;
        std::string text;
        bool taken;
    } cases[] = {
        {"a coordinate", Kind::Text, "12.500000,-45.250000", true},
        {"the extremes", Kind::Text, "-90.000000,180.000000", true},
        {"fewer decimals", Kind::Text, "12.5,-45", true},
        {"a link to a secret", Kind::LinkToSecret, "", false},
        {"a FIFO", Kind::FIFO, "", false},
        {"300 KB of junk", Kind::Text, std::string(300 * 1024, 'x'), false},
        {"a coordinate padded to 300 KB", Kind::Text,
         "12.500000,-45.250000" + std::string(300 * 1024, '0'), false},
        {"empty", Kind::Text, "", false},
        {"latitude out of range", Kind::Text, "90.000001,0.000000", false},
        {"longitude out of range", Kind::Text, "0.000000,-180.5", false},
        {"not a number", Kind::Text, "nan,0.000000", false},
        {"an exponent", Kind::Text, "1e1,2.000000", false},
        {"a third value", Kind::Text, "1.000000,2.000000,3", false},
        {"a query in disguise", Kind::Text, "1.000000,2.000000&d[secret]=x", false},
        {"a line end", Kind::Text, "1.000000,2.000000\n", false},
        {"one number", Kind::Text, "1.000000", false},
    };
    kit::setSimulatedLocation(48.85, 2.35, 65);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fs::remove deletes a link itself, not its target, so the secret file is untouched
        // between rows.
        fs::remove(path);
        // The secret is rewritten for every row so that the check on its content stays meaningful.
        ASSERT_TRUE(kit::FileManager::writeAtomically(secret, "password"));
        if (c.kind == Kind::Text) {
            writeCacheFile(c.text, kHour);
        } else {
            // For special files there is no modification date to set, so the manager is reset
            // directly to make it see the new entry.
            c.kind == Kind::FIFO ? (void)::mkfifo(path.c_str(), 0644)
                                 : fs::create_symlink(secret, path);
            manager().resetForTesting();
        }
        manager().updateIfAppropriate();
        // A kept file counts as a fresh cache, so no refresh starts. A discarded one leaves the
        // manager updating.
        EXPECT_EQ(manager().systemLocationManager().isUpdatingLocation(), !c.taken);
        if (c.taken) {
            EXPECT_EQ(manager().locationString(), c.text);
            continue;
        }
        // symlink_status looks at the entry itself, so a leftover link counts as existing even if
        // its target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "discarded";
        EXPECT_EQ(kit::FileManager::contentsAtPath(secret), "password");
        EXPECT_EQ(manager().locationString(), std::nullopt);
        // The refresh started by updateIfAppropriate receives the simulated fix here.
        kit::RunLoop::main().advance(0);
        EXPECT_EQ(manager().locationString(), "48.850000,2.350000") << "refreshed";
    }
}

// The shared instance reads the test bundle and is the same object on every call. A bundle whose
// info dictionary has only CFBundleName gives no display name and no identifier; neither falls
// back to the name.
TEST(VelmoAppDataTest, ReadsTheBundleIdentity) {
    const auto& shared = VelmoAppData::sharedAppData();
    EXPECT_EQ(shared.bundleDisplayName(), "Torvane");
    EXPECT_EQ(shared.bundleName(), "Torvane");
    EXPECT_EQ(shared.bundleIdentifier(), "com.torvane.Torvane");
    EXPECT_EQ(&shared, &VelmoAppData::sharedAppData());

    VelmoAppData partial(kit::Bundle(kit::Bundle::InfoDictionary{{"CFBundleName", "Host"}}));
    EXPECT_FALSE(partial.bundleDisplayName());
    EXPECT_EQ(partial.bundleName(), "Host");
    EXPECT_FALSE(partial.bundleIdentifier());
}

}  // namespace

}  // namespace velmo
