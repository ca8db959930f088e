#pragma once

// VelmoAppData: the host application's display name, name and identifier, read once from the
// main bundle's information dictionary, so every ad request can name the application showing the
// ad. A process-wide singleton, never destroyed and immutable after creation; any thread.

#include <optional>
#include <string>

#include "kit/core/Bundle.h"

namespace velmo {

class VelmoAppData {
  public:
    static const VelmoAppData& sharedAppData();

    // Reads "CFBundleDisplayName", "CFBundleName" and "CFBundleIdentifier"; a missing key leaves
    // its field empty.
    explicit VelmoAppData(const kit::Bundle& bundle);

    const std::optional<std::string>& bundleDisplayName() const { return bundleDisplayName_; }
    const std::optional<std::string>& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }

  private:
    std::optional<std::string> bundleDisplayName_;
    std::optional<std::string> bundleName_;
    std::optional<std::string> bundleIdentifier_;
};

}  // namespace velmo
