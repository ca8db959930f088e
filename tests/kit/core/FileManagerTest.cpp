#include "kit/core/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/Bytes.h"
#include "tests/support/TemporaryDocuments.h"

namespace {

TEST(FileManagerTest, DocumentsFolderFollowsTheEnvironment) {
    EXPECT_EQ(kit::FileManager::documentsDirectory(), TemporaryDocuments::folder().string());
}

TEST(FileManagerTest, SafeFileNamesStayInTheirFolder) {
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
    auto longName = kit::safeFileName(std::string(300, 'a'));
    ASSERT_TRUE(longName);
    EXPECT_LE(longName->size(), 255u);
    EXPECT_EQ(longName->find('/'), std::string::npos);
    EXPECT_NE(kit::safeFileName(std::string(300, 'b')), longName);
}

TEST(FileManagerTest, WritesReadsAndDatesFiles) {
    auto folder = kit::FileManager::appendingPathComponent(kit::FileManager::documentsDirectory(),
                                                           "files/nested");
    ASSERT_TRUE(kit::FileManager::createDirectoryAtPath(folder, true));
    auto path = kit::FileManager::appendingPathComponent(folder, "data");

    EXPECT_FALSE(kit::FileManager::contentsAtPath(path));
    EXPECT_FALSE(kit::FileManager::attributesOfItemAtPath(path));
    std::string content("binary\0data", 11);
    ASSERT_TRUE(kit::FileManager::writeAtomically(path, content));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), content);
    ASSERT_TRUE(kit::FileManager::createFileAtPath(path, "short"));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), "short");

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

}  // namespace
