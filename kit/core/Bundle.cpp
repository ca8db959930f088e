#include "kit/core/Bundle.h"

namespace kit {

const Bundle& Bundle::mainBundle() {
    static const Bundle* bundle = new Bundle({
        {"CFBundleDisplayName", "Torvane"},
        {"CFBundleName", "Torvane"},
        {"CFBundleIdentifier", "com.torvane.Torvane"},
        {"CFBundleVersion", "1.0"},
        {"CFBundleShortVersionString", "1.0"},
    });
    return *bundle;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace kit
