#pragma once

// A fresh folder under the system's temporary folder, removed with its contents when the object
// goes. path() is empty when the folder could not be made. Owned by the test or program that
// makes it; any thread. Header-only, so that any test can use it without linking.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TemporaryFolder {
  public:
    // The folder's name is `prefix` followed by six random characters.
    explicit TemporaryFolder(const std::string& prefix = "torvane-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~TemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
