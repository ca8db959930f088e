#pragma once

/// \file
/// kit::Bundle: the application's identity, as the information dictionary of its main bundle
/// ("CFBundleDisplayName", "CFBundleName", "CFBundleExecutable", "CFBundleIdentifier",
/// "CFBundleVersion"). The application sets its identity once at start
/// (`Bundle::setApplicationIdentity`); until then the main bundle carries the build's identity
/// (`kit/core/BundleInfo.h`). A bundle is a plain value; the main bundle lives for the whole
/// process. Main thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

/// Who the application is: a reverse-DNS identifier ("com.example.App"), the name people see, and
/// its version.
struct ApplicationIdentity {
    std::string identifier;  ///< Reverse-DNS, such as "com.example.App".
    std::string name;        ///< The name people see.
    std::string version;     ///< The application's version.
};

/// A bundle's information dictionary.
class Bundle {
  public:
    /// Keys such as "CFBundleIdentifier", with their values.
    using InfoDictionary = std::map<std::string, std::string, std::less<>>;

    /// The application's own bundle.
    static const Bundle& mainBundle();
    /// Gives the main bundle the application's identity (its executable stays the running
    /// program's name). Call it before the first ad: the ad client reads the identity once, for
    /// its first request and its user agent.
    static void setApplicationIdentity(const ApplicationIdentity& identity);
    /// Whether the application has set its identity (else the main bundle is the build's).
    static bool hasApplicationIdentity();

    /// A bundle with this information dictionary.
    explicit Bundle(InfoDictionary info) : info_(std::move(info)) {}

    /// Every key with its value.
    const InfoDictionary& infoDictionary() const { return info_; }
    /// The value of `key`, or nothing when the dictionary lacks it.
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key) const;

  private:
    InfoDictionary info_;
};

}  // namespace kit
