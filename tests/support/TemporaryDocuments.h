#pragma once

// Gives the whole test program one DocumentsFolder, made before the first test and removed
// after the last. The caches compute their folders once per process, so tests empty the folders
// they use instead of moving them.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/support/DocumentsFolder.h"

class TemporaryDocuments : public ::testing::Environment {
  public:
    void SetUp() override { documents_.emplace(); }
    void TearDown() override { documents_.reset(); }

    static const std::filesystem::path& folder() { return documents_->path(); }

    // Removes every file below `folder`, keeping the folder.
    static void empty(const std::filesystem::path& folder) { DocumentsFolder::empty(folder); }

  private:
    static inline std::optional<DocumentsFolder> documents_;
};

// One temporary documents folder per test program, however many files include this.
inline ::testing::Environment* const kTemporaryDocuments =
    ::testing::AddGlobalTestEnvironment(new TemporaryDocuments);
