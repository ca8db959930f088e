#include "kit/core/Bundle.h"

#include "kit/core/BundleInfo.h"

namespace kit {

const Bundle& Bundle::mainBundle() {
    static const Bundle* bundle = new Bundle({
        {"CFBundleDisplayName", "Torvane"},
        {"CFBundleName", "Torvane"},
        {"CFBundleExecutable", "torvane"},
        {"CFBundleIdentifier", std::string(kBundleIdentifier)},
        {"CFBundleVersion", std::string(kBundleVersion)},
        {"CFBundleShortVersionString", std::string(kBundleVersion)},
    });
    return *bundle;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace kit
