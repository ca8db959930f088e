/*
 * Describes the running machine from uname and /etc/machine-id, read once into a static created on
 * first use and never freed. The identifier is an HMAC of the machine id keyed with the main
 * bundle's identifier, so it differs per application. That key is read when the device is first
 * built, so setApplicationIdentity must run before the first currentDevice call for the identifier
 * to use it.
 */
#include "kit/core/Device.h"

#include <glib.h>
#include <sys/utsname.h>

#include <memory>
#include <string_view>

#include "kit/core/Bundle.h"
#include "kit/core/FileManager.h"
#include "kit/core/Text.h"

namespace kit {

namespace {

constexpr size_t kIdentifierLength = 40;

// "6.1.0-13-amd64" → "6.1.0".
std::string numericVersion(std::string_view release) {
    auto end = release.find_first_not_of("0123456789.");
    auto version = release.substr(0, end);
    // Trailing dots are dropped and an empty result becomes "0": "5." gives "5", and "rc1" gives
    // "0".
    while (!version.empty() && version.back() == '.') {
        version.remove_suffix(1);
    }
    return version.empty() ? "0" : std::string(version);
}

Device readCurrentDevice() {
    // Zero-initialised, so if uname fails the fields are empty strings.
    struct utsname names {};
    ::uname(&names);
    std::optional<std::string> identifier;
    // Without a readable machine-id the identifier stays empty.
    if (auto machineId = FileManager::contentsAtPath("/etc/machine-id")) {
        identifier = uniqueIdentifierForMachineId(trimmingWhitespace(*machineId));
    }
    return Device(
        {"PC", names.sysname, numericVersion(names.release), names.machine, std::move(identifier)});
}

Device& installedDevice() {
    static Device* device = new Device(readCurrentDevice());
    return *device;
}

}  // namespace

const Device& Device::currentDevice() {
    return installedDevice();
}

void Device::setCurrentDeviceForTesting(const Device& device) {
    // Assigning in place keeps references from currentDevice valid.
    installedDevice() = device;
}

std::optional<std::string> uniqueIdentifierForMachineId(std::string_view machineId) {
    if (machineId.empty()) {
        return std::nullopt;
    }
    auto application = Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier");
    std::string key = application.value_or("");
    // GLib returns the HMAC-SHA256 as a newly allocated hex string, which the unique_ptr frees
    // with g_free.
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_hmac_for_data(G_CHECKSUM_SHA256, (const guchar*)machineId.data(),
                                machineId.size(), (const guchar*)key.data(), key.size()),
        &g_free);
    // Keeps the first 40 of the digest's 64 hex characters.
    return std::string(digest.get()).substr(0, kIdentifierLength);
}

}  // namespace kit
