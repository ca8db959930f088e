/*
 * Builds the application's naming data once from the main bundle's three information keys.
 */
#include "adclient/core/VelmoAppData.h"

namespace velmo {

const VelmoAppData& VelmoAppData::sharedAppData() {
    // Created on first call, with the language's thread-safe static initialisation, and never
    // deleted, so the reference stays valid until exit.
    static const auto* instance = new VelmoAppData(kit::Bundle::mainBundle());
    return *instance;
}

VelmoAppData::VelmoAppData(const kit::Bundle& bundle)
    : bundleDisplayName_(bundle.objectForInfoDictionaryKey("CFBundleDisplayName")),
      bundleName_(bundle.objectForInfoDictionaryKey("CFBundleName")),
      bundleIdentifier_(bundle.objectForInfoDictionaryKey("CFBundleIdentifier")) {}

}  // namespace velmo
