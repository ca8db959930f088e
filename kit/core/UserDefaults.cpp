/*
 * Builds the process-wide preference store. At construction it reads the locale variables from the
 * environment and stores a language list under "AppleLanguages" and a locale identifier under
 * "AppleLocale". Setters write into a separate override map, and every lookup consults that map
 * first. languagesFromLocale splits the LANGUAGE list, reduces each entry to a language code and
 * drops duplicates. When that yields nothing it falls back to the locale name, and then to "en".
 */
#include "kit/core/UserDefaults.h"

#include <algorithm>
#include <cstdlib>

namespace kit {

namespace {

// An unset variable reads as empty, so callers treat unset and set-to-empty alike; the view points
// into the environment's own storage.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first of these three that is set and non-empty wins, in this order: with LC_ALL empty and
// LANG="fr_FR.UTF-8", the result is "fr_FR.UTF-8"; empty when none is set.
std::string_view firstLocaleVariable() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment(name); !value.empty()) {
            return value;
        }
    }
    return {};
}

// "de_DE.UTF-8@euro" → "de_DE".
std::string_view withoutEncodingAndModifier(std::string_view locale) {
    return locale.substr(0, locale.find_first_of(".@"));
}

// An empty locale counts as C, so a process with no locale variables gets "en" and "en_US".
bool isCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX";
}

// Everything after the first three characters is taken as the region: "zh_TW" gives "TW" and so
// traditional; "zh_Hant_TW" is traditional through the "Hant" search; "zh" and "zh_CN" give
// simplified.
std::string chineseScript(std::string_view locale) {
    auto region = locale.size() > 3 ? locale.substr(3) : std::string_view();
    bool traditional = region == "TW" || region == "HK" || region == "MO" ||
                       locale.find("Hant") != std::string_view::npos;
    return traditional ? "zh-Hant" : "zh-Hans";
}

// Gives nothing when the language part is empty or holds a non-letter ("_US", "e1"); letter case
// is kept, so "EN_us" gives "EN".
std::optional<std::string> languageCode(std::string_view entry) {
    auto locale = withoutEncodingAndModifier(entry);
    if (isCLocale(locale)) {
        return "en";
    }
    auto language = locale.substr(0, locale.find_first_of("_-"));
    bool letters = std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    if (language.empty() || !letters) {
        return std::nullopt;
    }
    if (language == "zh") {
        return chineseScript(locale);
    }
    return std::string(language);
}

}  // namespace

UserDefaults::StringArray languagesFromLocale(std::string_view languageList,
                                              std::string_view localeName) {
    UserDefaults::StringArray languages;
    // A code already present is skipped, keeping the first position: "en_US:en_GB:de" gives ["en",
    // "de"].
    auto add = [&](std::string_view entry) {
        auto code = languageCode(entry);
        if (code && std::find(languages.begin(), languages.end(), *code) == languages.end()) {
            languages.push_back(*code);
        }
    };
    while (!languageList.empty()) {
        auto colon = languageList.find(':');
        auto entry = languageList.substr(0, colon);
        if (!entry.empty()) {
            add(entry);
        }
        // No colon left ends the loop; an empty entry from "::" or a trailing colon is skipped
        // above.
        languageList = colon == std::string_view::npos ? "" : languageList.substr(colon + 1);
    }
    // The locale name is consulted only when no LANGUAGE entry gave a code, including when every
    // entry was rejected.
    if (languages.empty()) {
        add(localeName);
    }
    // Reached when localeName is non-empty but unusable, such as "1x"; an empty one already gave
    // "en" through isCLocale.
    if (languages.empty()) {
        languages.push_back("en");
    }
    return languages;
}

std::string localeIdentifierFromLocale(std::string_view localeName) {
    auto locale = withoutEncodingAndModifier(localeName);
    return isCLocale(locale) ? "en_US" : std::string(locale);
}

UserDefaults& UserDefaults::standardUserDefaults() {
    // Created on the first call under the language's thread-safe static initialization and never
    // deleted, so the reference stays valid until the process exits.
    static UserDefaults* defaults = new UserDefaults;
    return *defaults;
}

UserDefaults::UserDefaults() {
    auto locale = firstLocaleVariable();
    // The environment is read only here; later changes to it are not seen.
    environment_["AppleLanguages"] = languagesFromLocale(environment("LANGUAGE"), locale);
    environment_["AppleLocale"] = localeIdentifierFromLocale(locale);
}

// Overrides are consulted before the environment's values, so a set value hides the environment's
// one for the same key.
const UserDefaults::Object* UserDefaults::objectForKey(std::string_view key) const {
    if (auto it = overrides_.find(key); it != overrides_.end()) {
        return &it->second;
    }
    if (auto it = environment_.find(key); it != environment_.end()) {
        return &it->second;
    }
    return nullptr;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto object = objectForKey(key);
    // get_if yields null for the other alternative, so a key holding an array reads as no string
    // rather than failing.
    auto string = object ? std::get_if<std::string>(object) : nullptr;
    return string ? std::optional(*string) : std::nullopt;
}

std::optional<UserDefaults::StringArray> UserDefaults::stringArrayForKey(
    std::string_view key) const {
    auto object = objectForKey(key);
    auto array = object ? std::get_if<StringArray>(object) : nullptr;
    return array ? std::optional(*array) : std::nullopt;
}

// insert_or_assign replaces the whole variant, so setting a string over an array changes the key's
// type.
void UserDefaults::setString(std::string value, std::string_view key) {
    overrides_.insert_or_assign(std::string(key), std::move(value));
}

void UserDefaults::setStringArray(StringArray value, std::string_view key) {
    overrides_.insert_or_assign(std::string(key), std::move(value));
}

// Only overrides_ is touched; environment_ is never altered after construction.
void UserDefaults::removeObjectForKey(std::string_view key) {
    if (auto it = overrides_.find(key); it != overrides_.end()) {
        overrides_.erase(it);
    }
}

void UserDefaults::resetForTesting() {
    overrides_.clear();
}

}  // namespace kit
