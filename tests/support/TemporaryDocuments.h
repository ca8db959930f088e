#pragma once

// Points the documents folder ($TORVANE_DOCUMENTS) at a fresh temporary folder for the whole test
// program and removes it at the end. The caches compute their folders once per process, so tests
// empty the folders they use instead of moving them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class TemporaryDocuments : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvane-test-XXXXXX");
        folder_ = ::mkdtemp(pattern.data());
        ::setenv("TORVANE_DOCUMENTS", folder_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static const std::filesystem::path& folder() { return folder_; }

    // Removes every file below `folder`, keeping the folder.
    static void empty(const std::filesystem::path& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::filesystem::remove_all(entry.path());
        }
    }

  private:
    static inline std::filesystem::path folder_;
};

// One temporary documents folder per test program, however many files include this.
inline ::testing::Environment* const kTemporaryDocuments =
    ::testing::AddGlobalTestEnvironment(new TemporaryDocuments);
