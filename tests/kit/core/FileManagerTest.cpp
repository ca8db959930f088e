/*
 * Tests kit::FileManager inside a temporary documents folder. It covers how the documents
 * directory is resolved from the environment and how safeFileName escapes names into single path
 * components. It also checks that writes leave no temporary files and read back byte for byte.
 * readWithoutBlocking runs a read on its own thread, so a call that hangs on a FIFO fails the test
 * instead of stalling it. The last test uses it to show that links, FIFOs, folders and oversized
 * files are neither read nor written.
 */
#include "kit/core/FileManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDocuments.h"

namespace {

TEST(FileManagerTest, DocumentsFolderFollowsTheEnvironment) {
    // documentsDirectory must resolve to the folder that TemporaryDocuments provides for the
    // tests.
    EXPECT_EQ(kit::FileManager::documentsDirectory(), TemporaryDocuments::folder().string());
}

TEST(FileManagerTest, DocumentsFolderIsAlwaysAbsolute) {
    // The account's home directory from the password database is the expected fallback when HOME
    // is missing or relative.
    std::string userHome = ::getpwuid(::getuid())->pw_dir;
    std::string cwd = std::filesystem::current_path().string();
    // Each case gives values for TORVANE_DOCUMENTS, XDG_DATA_HOME and HOME and the folder expected
    // from them. An explicit TORVANE_DOCUMENTS wins, made absolute against the current directory
    // if it is relative. Next comes an absolute XDG_DATA_HOME plus torvane, then
    // HOME/.local/share/torvane. A relative XDG_DATA_HOME or HOME falls through to the next
    // source.
    static const struct {
        const char* name;
        const char* documents = nullptr;
        const char* dataHome = nullptr;
        const char* home = nullptr;
        std::string expected;
    } cases[] = {
        {.name = "explicit", .documents = "/srv/docs", .expected = "/srv/docs"},
        {.name = "explicit relative", .documents = "docs", .expected = cwd + "/docs"},
        {.name = "data home", .dataHome = "/data", .home = "/h", .expected = "/data/torvane"},
        {.name = "relative data home is ignored",
         .dataHome = "data",
         .home = "/h",
         .expected = "/h/.local/share/torvane"},
        {.name = "home", .home = "/h", .expected = "/h/.local/share/torvane"},
        {.name = "no home", .expected = userHome + "/.local/share/torvane"},
        {.name = "relative home", .home = "h", .expected = userHome + "/.local/share/torvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment{
            {"TORVANE_DOCUMENTS", c.documents}, {"XDG_DATA_HOME", c.dataHome}, {"HOME", c.home}};
        EXPECT_EQ(kit::FileManager::documentsDirectory(), c.expected);
    }
    EXPECT_EQ(kit::FileManager::appendingPathComponent("", "velmo/image_cache"), "")
        << "no documents folder gives no path, never one in the current directory";
}

TEST(FileManagerTest, SafeFileNamesStayInTheirFolder) {
    // '/' becomes %2F, '%' becomes %25, a zero byte becomes %00, and a leading '.' becomes %2E. So
    // no result is '..', hidden, or a path, and an empty name has no file name.
    static const struct {
        std::string name;
        std::optional<std::string> fileName;
    } cases[] = {
        {"back_disable", "back_disable"},
        {"phone.png", "phone.png"},
        {"../x", "%2E.%2Fx"},
        {"..", "%2E."},
        {".hidden",
         "%2E"
         "hidden"},
        {"/etc/passwd", "%2Fetc%2Fpasswd"},
        {"100%", "100%25"},
        {bytes("a\0b"), "a%00b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::safeFileName(c.name), c.fileName);
    }
    // A 300-byte name is shortened to at most 255 bytes, the usual Linux limit for one name. Two
    // different long names still give different results.
    auto longName = kit::safeFileName(std::string(300, 'a'));
    ASSERT_TRUE(longName);
    EXPECT_LE(longName->size(), 255u);
    EXPECT_EQ(longName->find('/'), std::string::npos);
    EXPECT_NE(kit::safeFileName(std::string(300, 'b')), longName);
}

TEST(FileManagerTest, NamesOfEveryAllowedLengthAreWrittenAtomically) {
    auto folder = kit::FileManager::appendingPathComponent(kit::FileManager::documentsDirectory(),
                                                           "long-names");
    ASSERT_TRUE(kit::FileManager::createDirectoryAtPath(folder, true));
    // Lengths just below, at and above 255 bytes. The longer ones rely on safeFileName shortening
    // them to something that can still be written.
    for (size_t length : {1, 200, 248, 249, 254, 255, 256, 300}) {
        SCOPED_TRACE(length);
        auto name = kit::safeFileName(std::string(length, 'n'));
        ASSERT_TRUE(name);
        auto path = kit::FileManager::appendingPathComponent(folder, *name);
        EXPECT_TRUE(kit::FileManager::writeAtomically(path, "icon"));
        EXPECT_EQ(kit::FileManager::contentsAtPath(path), "icon");
    }
    // Eight entries also show that the eight lengths produced eight distinct names.
    size_t entries = std::distance(std::filesystem::directory_iterator(folder),
                                   std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 8u) << "no temporary file is left behind";
}

TEST(FileManagerTest, WritesReadsAndDatesFiles) {
    auto folder = kit::FileManager::appendingPathComponent(kit::FileManager::documentsDirectory(),
                                                           "files/nested");
    ASSERT_TRUE(kit::FileManager::createDirectoryAtPath(folder, true));
    auto path = kit::FileManager::appendingPathComponent(folder, "data");

    // Before the first write, the path neither reads nor has attributes.
    EXPECT_FALSE(kit::FileManager::contentsAtPath(path));
    EXPECT_FALSE(kit::FileManager::attributesOfItemAtPath(path));
    // The content holds a zero byte, so this checks that writes and reads are not cut there. The
    // explicit length 11 is needed because construction from the bare literal would stop at the
    // zero.
    std::string content("binary\0data", 11);
    ASSERT_TRUE(kit::FileManager::writeAtomically(path, content));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), content);
    // createFileAtPath replaces the existing file entirely: only the five new bytes remain, as the
    // size below confirms.
    ASSERT_TRUE(kit::FileManager::createFileAtPath(path, "short"));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), "short");

    // Modification times are seconds since 1970 as a double, and the fraction survives to within a
    // millisecond.
    ASSERT_TRUE(kit::FileManager::setModificationDate(path, 1'000'000'000.5));
    auto attributes = kit::FileManager::attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    EXPECT_NEAR(attributes->modificationDate, 1'000'000'000.5, 1e-3);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_FALSE(kit::FileManager::contentsAtPath(folder)) << "a folder is not a file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left behind";
}

// Runs `read` on its own thread. A call that blocks (in open() on a FIFO without a writer) is a
// failure; the FIFO is then opened at both ends so that the thread can end.
std::optional<std::string> readWithoutBlocking(
    const std::string& fifo, const std::function<std::optional<std::string>()>& read) {
    // std::launch::async forces a new thread, so wait_for can time out while the read is still
    // stuck in open().
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked reading " << fifo;
        // Opening the FIFO read-write without blocking supplies both a reader and a writer. That
        // releases the blocked open, so the thread ends and result.get() can return.
        int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        result.wait();
        ::close(other);
    }
    return result.get();
}

TEST(FileManagerTest, OnlyRegularFilesAreReadAndWrittenNeverThroughLinksOrFIFOs) {
    namespace fs = std::filesystem;
    // The folder holds one entry of each kind: a regular file, a symbolic link to it, a FIFO, a
    // folder, and a 300-byte file.
    const fs::path folder = TemporaryDocuments::folder() / "kinds";
    fs::create_directories(folder);
    const std::string secret = (folder / "secret").string();
    ASSERT_TRUE(kit::FileManager::writeAtomically(secret, "password"));
    fs::create_symlink(secret, folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    fs::create_directory(folder / "folder");
    ASSERT_TRUE(
        kit::FileManager::writeAtomically((folder / "big").string(), std::string(300, 'x')));

    // maximumSize is inclusive: the 300-byte file reads with a limit of 300 and is refused at 299.
    // The link, the FIFO and the folder read as nullopt at any limit.
    static const struct {
        const char* name;
        uint64_t maximumSize;
        std::optional<std::string> contents;
    } cases[] = {
        {"secret", 8, "password"},    {"link", 1000, std::nullopt},
        {"fifo", 1000, std::nullopt}, {"folder", 1000, std::nullopt},
        {"big", 299, std::nullopt},   {"big", 300, std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        EXPECT_EQ(readWithoutBlocking(
                      path, [&] { return kit::FileManager::contentsAtPath(path, c.maximumSize); }),
                  c.contents);
    }
    // The optional wraps createFileAtPath's bool so that readWithoutBlocking can also time the
    // write through the link and on the FIFO.
    for (const char* name : {"link", "fifo"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        EXPECT_FALSE(readWithoutBlocking(path, [&] {
            return kit::FileManager::createFileAtPath(path, "overwritten") ? std::optional("")
                                                                           : std::nullopt;
        })) << "writing is refused too";
    }
    // The secret keeps its contents, so the write through the link did not reach its target.
    EXPECT_EQ(kit::FileManager::contentsAtPath(secret), "password");
}

}  // namespace
