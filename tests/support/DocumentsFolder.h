#pragma once

// A fresh temporary folder exported as the documents folder ($TORVANE_DOCUMENTS) from its
// construction, which must come before the client's caches first ask for their folders, and
// removed with its contents on destruction. Owned by the program or test environment that makes
// it; main thread. Header-only, like TemporaryFolder.

#include <stdlib.h>

#include <filesystem>

#include "tests/support/TemporaryFolder.h"

class DocumentsFolder {
  public:
    DocumentsFolder() : folder_("torvane-documents") {
        if (!path().empty()) {
            ::setenv("TORVANE_DOCUMENTS", path().c_str(), 1);
        }
    }

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return folder_.path(); }

    // Removes everything below `folder`, keeping the folder.
    static void empty(const std::filesystem::path& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::filesystem::remove_all(entry.path());
        }
    }

  private:
    TemporaryFolder folder_;
};
