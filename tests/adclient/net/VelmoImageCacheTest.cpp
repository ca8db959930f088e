/*
 * Checks the shared image cache, which keeps PNG files in a folder under the documents folder:
 * storing writes the image's PNG bytes under its name, fetching decodes them back, and an entry
 * counts as cached only while the file's modification date is recent enough by the main run loop's
 * clock. Before each test the fixture puts a manual clock on the loop, empties the temporary
 * documents folder and creates the cache folder again, so each test starts with no entries. Ages
 * are set by advancing the clock or by moving a file's modification date back. Other tests check
 * that entries that do not decode are deleted, that every name gets its own file inside the
 * folder, and that an empty name stores nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "adclient/net/VelmoImageCache.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

// A small image of one colour.
std::shared_ptr<kit::Image> solidImage(int width, const kit::Color& color) {
    // Images are 2 pixels tall and as wide as asked, so the width alone tells entries apart.
    return kit::Image::render(kit::Size{double(width), 2}, [&](kit::GraphicsContext& context) {
        context.setFillColor(color);
        context.fillRect(kit::Rect::make(0, 0, width, 2));
    });
}

const kit::Color kRed{1, 0, 0, 1};
const kit::Color kBlue{0, 0, 1, 1};

class VelmoImageCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The cache reads the time from the main run loop's clock, which is what lets
        // AgeRunsOnTheClock age entries without waiting.
        kit::RunLoop::main().resetForTesting(clock);
        TemporaryDocuments::empty(TemporaryDocuments::folder());
        kit::FileManager::createDirectoryAtPath(VelmoImageCache::cacheFolder(), true);
    }

    static VelmoImageCache& cache() { return VelmoImageCache::sharedCache(); }
    double now() const { return clock->secondsSince1970(); }

    // Moves the file's modification date back by the given seconds from the clock's now; a
    // negative value puts it in the future.
    void age(const std::string& name, double seconds) {
        ASSERT_TRUE(kit::FileManager::setModificationDate(*cache().pathForImageNamed(name),
                                                          now() - seconds));
    }

    // Every file under the documents folder, relative to it.
    static std::vector<std::string> allFiles() {
        // Only files are collected, as paths relative to the documents folder such as
        // "velmo/image_cache/back", so the folders themselves never count.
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
    EXPECT_FALSE(cache().fetchImageNamed("back"));
}

TEST_F(VelmoImageCacheTest, StoredImageIsCachedAtOnceWithTheSamePixels) {
    auto stored = solidImage(3, kRed);
    cache().storeImage(*stored, "back");
    EXPECT_TRUE(cache().imageIsInCache("back"));
    auto image = cache().fetchImageNamed("back");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), stored->size());
    EXPECT_EQ(image->pngData(), stored->pngData()) << "same pixels";
    EXPECT_EQ(allFiles(), std::vector<std::string>{"velmo/image_cache/back"});
    EXPECT_EQ(kit::FileManager::contentsAtPath(VelmoImageCache::cacheFolder() + "/back"),
              stored->pngData());
}

// An entry 3141592 seconds old still counts as cached and one a second older does not; a date in
// the future or exactly now counts as fresh. Fetching returns the image whatever its age, since
// only imageIsInCache looks at the date.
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
    cache().storeImage(*solidImage(1, kRed), "forward");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        age("forward", c.age);
        EXPECT_EQ(cache().imageIsInCache("forward"), c.cached);
        EXPECT_TRUE(cache().fetchImageNamed("forward")) << "old entries are returned";
    }
}

TEST_F(VelmoImageCacheTest, AgeRunsOnTheClock) {
    cache().storeImage(*solidImage(1, kRed), "call");
    // Exactly at the limit the entry is still fresh; one second more makes it stale.
    kit::RunLoop::main().advance(3141592);
    EXPECT_TRUE(cache().imageIsInCache("call"));
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(cache().imageIsInCache("call"));
    auto replacement = solidImage(2, kBlue);
    cache().storeImage(*replacement, "call");
    EXPECT_TRUE(cache().imageIsInCache("call")) << "storing refreshes the age";
    EXPECT_EQ(cache().fetchImageNamed("call")->pngData(), replacement->pngData())
        << "and replaces the file";
}

// An entry that cannot be read as an image is not cached and goes, so that it is fetched again.
TEST_F(VelmoImageCacheTest, AnEntryThatDoesNotDecodeIsDropped) {
    namespace fs = std::filesystem;
    const std::string elsewhere = (TemporaryDocuments::folder() / "icon.png").string();
    ASSERT_TRUE(kit::FileManager::writeAtomically(elsewhere, solidImage(2, kRed)->pngData()));
    // Besides bad bytes, a symbolic link to a valid PNG elsewhere and a FIFO are also not taken as
    // entries.
    enum class Kind { Bytes, LinkToAnImage, FIFO };
    static const struct {
        const char* name;
        Kind kind;
        std::string bytes;
    } cases[] = {
        {"not a PNG", Kind::Bytes, "not png"},
        {"empty", Kind::Bytes, ""},
        {"a cut PNG", Kind::Bytes, solidImage(2, kRed)->pngData().substr(0, 40)},
        {"a link to an image", Kind::LinkToAnImage, ""},
        {"a FIFO", Kind::FIFO, ""},
    };
    // With askedFirst the imageIsInCache check meets the broken entry first; without it the fetch
    // does. Either one must delete the entry.
    for (bool askedFirst : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (askedFirst ? ", asked" : ", fetched"));
            const std::string path = *cache().pathForImageNamed("broken");
            if (c.kind == Kind::Bytes) {
                ASSERT_TRUE(kit::FileManager::createFileAtPath(path, c.bytes));
            } else if (c.kind == Kind::LinkToAnImage) {
                fs::create_symlink(elsewhere, path);
            } else {
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            }
            if (askedFirst) {
                EXPECT_FALSE(cache().imageIsInCache("broken"));
            }
            EXPECT_FALSE(cache().fetchImageNamed("broken"));
            EXPECT_FALSE(cache().imageIsInCache("broken"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "dropped";
        }
    }
    EXPECT_TRUE(fs::exists(elsewhere));

    auto icon = solidImage(3, kBlue);
    cache().storeImage(*icon, "broken");
    EXPECT_TRUE(cache().imageIsInCache("broken")) << "fetched again and stored";
    EXPECT_EQ(cache().fetchImageNamed("broken")->pngData(), icon->pngData());
}

// Dot segments, absolute paths, separators, an over-long name, percent escapes and an embedded
// NUL. Each name is stored with a wider image (1 to 10 pixels), so reading each width back shows
// that no two names share a file.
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
    int width = 0;
    for (const auto& name : cases) {
        SCOPED_TRACE(name.substr(0, 40));
        cache().storeImage(*solidImage(++width, kRed), name);
        EXPECT_TRUE(cache().imageIsInCache(name));
        auto image = cache().fetchImageNamed(name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), width) << "each name has its own entry";
    }
    auto files = allFiles();
    // Ten names must give ten files, each directly inside velmo/image_cache.
    EXPECT_EQ(files.size(), std::size(cases)) << "one distinct file per name";
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        auto path = std::filesystem::path(file);
        EXPECT_EQ(path.parent_path(), "velmo/image_cache");
    }
    // The absolute and the escaping names must not have created files outside the documents
    // folder.
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmo-absolute"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmo-escape"));
}

// Storing under an empty name writes no file, and the name is never reported as cached.
TEST_F(VelmoImageCacheTest, EmptyNameStoresNothing) {
    cache().storeImage(*solidImage(1, kRed), "");
    EXPECT_FALSE(cache().imageIsInCache(""));
    EXPECT_FALSE(cache().fetchImageNamed(""));
    EXPECT_TRUE(allFiles().empty());
}

}  // namespace

}  // namespace velmo
