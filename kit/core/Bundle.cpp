/*
 * The main bundle is created once from the build's identity constants and never freed.
 * setApplicationIdentity replaces its contents by assignment, so references already taken from
 * mainBundle stay valid and see the new dictionary. A separate flag records whether that
 * replacement has happened.
 */
#include "kit/core/Bundle.h"

#include <errno.h>

#include "kit/core/BundleInfo.h"

namespace kit {

namespace {

Bundle::InfoDictionary infoDictionaryFor(const ApplicationIdentity& identity,
                                         std::string executable) {
    // The name fills both name keys and the version fills both version keys.
    return {
        {"CFBundleDisplayName", identity.name},
        {"CFBundleName", identity.name},
        {"CFBundleExecutable", std::move(executable)},
        {"CFBundleIdentifier", identity.identifier},
        {"CFBundleVersion", identity.version},
        {"CFBundleShortVersionString", identity.version},
    };
}

Bundle& installedMainBundle() {
    static Bundle* bundle = new Bundle(infoDictionaryFor(
        {std::string(kBundleIdentifier), std::string(kBundleName), std::string(kBundleVersion)},
        std::string(kBundleExecutable)));
    return *bundle;
}

bool& identitySet() {
    static bool set = false;
    return set;
}

}  // namespace

const Bundle& Bundle::mainBundle() {
    return installedMainBundle();
}

void Bundle::setApplicationIdentity(const ApplicationIdentity& identity) {
    // program_invocation_short_name is the GNU global holding the basename the program was invoked
    // with.
    installedMainBundle() = Bundle(infoDictionaryFor(identity, program_invocation_short_name));
    identitySet() = true;
}

bool Bundle::hasApplicationIdentity() {
    return identitySet();
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    // The transparent comparator lets a string_view key be looked up without building a
    // std::string.
    auto it = info_.find(key);
    return it == info_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace kit
