#pragma once

// kit::UserDefaults: the user's preferences the ad client reads. "AppleLanguages" (an array of
// language codes, most preferred first) and "AppleLocale" (a locale name such as "en_US") come
// from the environment's locale settings; a value set here overrides them for the process.
// Main thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

class UserDefaults {
  public:
    using StringArray = std::vector<std::string>;

    static UserDefaults& standardUserDefaults();

    // The string stored under `key`, or nothing when there is none or it is not a string.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The array stored under `key`, or nothing when there is none or it is not an array.
    std::optional<StringArray> stringArrayForKey(std::string_view key) const;

    void setString(std::string value, std::string_view key);
    void setStringArray(StringArray value, std::string_view key);
    // Removes an override; the environment's value shows again.
    void removeObjectForKey(std::string_view key);
    // Removes every override (tests).
    void resetForTesting();

  private:
    UserDefaults();
    using Object = std::variant<std::string, StringArray>;
    const Object* objectForKey(std::string_view key) const;

    std::map<std::string, Object, std::less<>> environment_;
    std::map<std::string, Object, std::less<>> overrides_;
};

// "AppleLanguages" from locale variables: the entries of `languageList` (LANGUAGE, colon
// separated), else the one of `localeName` (the first of LC_ALL, LC_MESSAGES, LANG that is set);
// each reduced to its language code ("en_US.UTF-8" → "en", Chinese to "zh-Hans" or "zh-Hant",
// the C and POSIX locales to "en"). Never empty.
UserDefaults::StringArray languagesFromLocale(std::string_view languageList,
                                              std::string_view localeName);
// "AppleLocale" from a locale name: without encoding and modifier ("de_DE.UTF-8@euro" → "de_DE");
// "en_US" for an empty, C or POSIX locale.
std::string localeIdentifierFromLocale(std::string_view localeName);

}  // namespace kit
