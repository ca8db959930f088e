#pragma once

// kit::Bundle: the application's identity, as the information dictionary of its main bundle
// ("CFBundleDisplayName", "CFBundleName", "CFBundleExecutable", "CFBundleIdentifier",
// "CFBundleVersion"; identifier and version from `kit/core/BundleInfo.h`). A bundle is
// a plain value; the main bundle lives for the whole process. Main thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Bundle {
  public:
    using InfoDictionary = std::map<std::string, std::string, std::less<>>;

    // The application's own bundle.
    static const Bundle& mainBundle();

    explicit Bundle(InfoDictionary info) : info_(std::move(info)) {}

    const InfoDictionary& infoDictionary() const { return info_; }
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const;

  private:
    InfoDictionary info_;
};

}  // namespace kit
