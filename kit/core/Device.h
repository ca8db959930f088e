#pragma once

// kit::Device: what the ad client tells servers about the machine it runs on: model, system name
// and version, hardware name (uname's machine field) and a stable unique identifier derived from
// the machine id. A plain value; the current device is read once per process. Main thread.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Device {
  public:
    struct Description {
        std::string model;
        std::string systemName;
        std::string systemVersion;
        std::string machine;
        std::optional<std::string> uniqueIdentifier;
    };

    // The machine this process runs on (or what `setCurrentDeviceForTesting` installed).
    static const Device& currentDevice();
    static void setCurrentDeviceForTesting(const Device& device);

    explicit Device(Description description) : description_(std::move(description)) {}

    const std::string& model() const { return description_.model; }
    const std::string& systemName() const { return description_.systemName; }
    const std::string& systemVersion() const { return description_.systemVersion; }
    // The hardware name, e.g. "x86_64".
    const std::string& machine() const { return description_.machine; }
    // 40 lower-case hexadecimal digits, the same on every run on this machine; nothing when the
    // machine has no id.
    const std::optional<std::string>& uniqueIdentifier() const {
        return description_.uniqueIdentifier;
    }

  private:
    Description description_;
};

// The identifier for a machine id: an application-specific digest, so the machine id itself is
// never sent. Nothing for an empty id.
std::optional<std::string> uniqueIdentifierForMachineId(std::string_view machineId);

}  // namespace kit
