/*
 * Makes a uniquely named folder under the system temporary directory, exports it as
 * TORVANE_DOCUMENTS, and deletes it recursively on destruction.
 */
#include "bench/ad_pipeline/TemporaryDocuments.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

TemporaryDocuments::TemporaryDocuments() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ad_pipeline-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty and nothing is
    // exported.
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
        setenv("TORVANE_DOCUMENTS", path_.c_str(), 1);
    }
}

TemporaryDocuments::~TemporaryDocuments() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}
