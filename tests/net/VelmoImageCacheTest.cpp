/*
 * Exercises the shared image cache, which writes an image's PNG encoding to a file named after its
 * key inside cacheFolder and decodes it again through the image type's imageWithData. FakeImage
 * supplies both conversions, so the tests can check the exact bytes and failed decoding. Freshness
 * in imageIsInCache follows the file's modification date against the main run loop's clock, which
 * the fixture installs as a manual clock, while fetchImageNamed ignores age. Each test starts with
 * an emptied documents folder and a recreated cache folder, and allFiles lists what was written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "adclient/net/VelmoImageCache.h"
#include "kit/FileManager.h"
#include "kit/RunLoop.h"
#include "tests/net/TemporaryDocuments.h"

namespace {

// Stands in for an image: its PNG encoding is its pixels with a signature.
struct FakeImage {
    std::string pixels;

    // The encoding is the four-byte prefix followed by the pixels.
    std::string pngData() const { return "\x89PNG" + pixels; }
    static std::shared_ptr<FakeImage> imageWithData(const std::string& data) {
        // rfind at position 0 tests for the prefix; without it decoding yields null, and substr(4)
        // drops the prefix from the pixels.
        if (data.rfind("\x89PNG", 0) != 0) {
            return nullptr;
        }
        return std::make_shared<FakeImage>(FakeImage{data.substr(4)});
    }
};

class VelmoImageCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The run loop gets the same clock object, so now() and the cache agree on the time.
        kit::RunLoop::main().resetForTesting(clock);
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        kit::FileManager::createDirectoryAtPath(VelmoImageCache::cacheFolder(), true);
    }

    static VelmoImageCache& cache() { return VelmoImageCache::sharedCache(); }
    double now() const { return clock->secondsSince1970(); }

    // A negative age sets a modification date in the future. ASSERT_TRUE here returns only from
    // this helper.
    void age(const std::string& name, double seconds) {
        ASSERT_TRUE(kit::FileManager::setModificationDate(*cache().pathForImageNamed(name),
                                                          now() - seconds));
    }

    // Every file under the documents folder, relative to it.
    static std::vector<std::string> allFiles() {
        std::vector<std::string> files;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(TemporaryDocuments::folder())) {
            if (!entry.is_directory()) {
                files.push_back(
                    std::filesystem::relative(entry.path(), TemporaryDocuments::folder()));
            }
        }
        return files;
    }

    std::shared_ptr<kit::ManualClock> clock = std::make_shared<kit::ManualClock>();
};

TEST_F(VelmoImageCacheTest, NeverStoredNameIsNotCached) {
    EXPECT_FALSE(cache().imageIsInCache("back"));
    EXPECT_FALSE(cache().fetchImageNamed<FakeImage>("back"));
}

TEST_F(VelmoImageCacheTest, StoredImageIsCachedAtOnceWithTheSamePixels) {
    cache().storeImage(FakeImage{"pixels"}, "back");
    EXPECT_TRUE(cache().imageIsInCache("back"));
    auto image = cache().fetchImageNamed<FakeImage>("back");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, "pixels");
    EXPECT_EQ(allFiles(), std::vector<std::string>{"velmo/image_cache/back"});
    EXPECT_EQ(kit::FileManager::contentsAtPath(VelmoImageCache::cacheFolder() + "/back"),
              "\x89PNGpixels");
}

TEST_F(VelmoImageCacheTest, FreshnessFollowsTheModificationDate) {
    static const struct {
        double age;
        bool cached;
    } cases[] = {
        {3141592, true},
        {3141593, false},
        {-1000, true},
        {0, true},
    };
    cache().storeImage(FakeImage{"p"}, "forward");
    // The cut-off falls between 3141592 and 3141593 seconds of age; a future date and a date equal
    // to now count as fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        age("forward", c.age);
        EXPECT_EQ(cache().imageIsInCache("forward"), c.cached);
        EXPECT_TRUE(cache().fetchImageNamed<FakeImage>("forward")) << "old entries are returned";
    }
}

TEST_F(VelmoImageCacheTest, AgeRunsOnTheClock) {
    cache().storeImage(FakeImage{"p"}, "call");
    // Advancing the run loop moves the clock the cache reads, so an entry goes stale without the
    // file changing.
    kit::RunLoop::main().advance(3141592);
    EXPECT_TRUE(cache().imageIsInCache("call"));
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(cache().imageIsInCache("call"));
    // Storing again rewrites the file, giving it a new modification date and new contents.
    cache().storeImage(FakeImage{"q"}, "call");
    EXPECT_TRUE(cache().imageIsInCache("call")) << "storing refreshes the age";
    EXPECT_EQ(cache().fetchImageNamed<FakeImage>("call")->pixels, "q") << "and replaces the file";
}

TEST_F(VelmoImageCacheTest, UndecodableFileFetchesNothing) {
    kit::FileManager::createFileAtPath(VelmoImageCache::cacheFolder() + "/broken", "not png");
    // A file under the key counts as present, but decoding it fails, so fetching yields null.
    EXPECT_TRUE(cache().imageIsInCache("broken"));
    EXPECT_FALSE(cache().fetchImageNamed<FakeImage>("broken"));
}

TEST_F(VelmoImageCacheTest, HostileNamesNeverLeaveTheFolder) {
    static const std::string cases[] = {
        "../x",
        "../../../../tmp/velmo-escape",
        "/tmp/velmo-absolute",
        "..",
        ".",
        "a/b/c",
        std::string(1000, 'n'),
        std::string(254, 'm') + "/",
        "%2F..%2F",
        std::string("nul\0l", 5),
    };
    // Each image's pixels equal its name, so a fetch that returned another name's file would fail
    // the comparison; the embedded NUL survives because that string is built with length 5.
    for (const auto& name : cases) {
        SCOPED_TRACE(name.substr(0, 40));
        cache().storeImage(FakeImage{name}, name);
        EXPECT_TRUE(cache().imageIsInCache(name));
        auto image = cache().fetchImageNamed<FakeImage>(name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixels, name);
    }
    // Every name, including separators, dot segments and very long ones, must get its own file
    // directly inside the cache folder, and nothing may appear at the absolute or climbing
    // targets.
    auto files = allFiles();
    EXPECT_EQ(files.size(), std::size(cases)) << "one distinct file per name";
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        auto path = std::filesystem::path(file);
        EXPECT_EQ(path.parent_path(), "velmo/image_cache");
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmo-absolute"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmo-escape"));
}

TEST_F(VelmoImageCacheTest, EmptyNameStoresNothing) {
    // An empty key writes nothing and finds nothing.
    cache().storeImage(FakeImage{"p"}, "");
    EXPECT_FALSE(cache().imageIsInCache(""));
    EXPECT_FALSE(cache().fetchImageNamed<FakeImage>(""));
    EXPECT_TRUE(allFiles().empty());
}

}  // namespace
