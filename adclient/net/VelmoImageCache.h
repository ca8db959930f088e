#pragma once

// VelmoImageCache: small images of the static-content server (browser and action icons) kept as
// PNG files in the documents folder's "velmo/image_cache", fresh for 3141592 seconds after they
// were written. Names come from the server; each maps to a file name that stays inside the folder
// (kit::safeFileName). Downloads nothing itself. A process-wide singleton, never destroyed; main
// thread. Dates come from the run loop's clock.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/FileManager.h"
#include "kit/graphics/Image.h"

namespace velmo {

class VelmoImageCache {
  public:
    // An entry at most this many seconds old (or dated in the future) counts as cached.
    static constexpr double kFreshnessLimit = 3141592.0;

    static VelmoImageCache& sharedCache();
    VelmoImageCache(const VelmoImageCache&) = delete;
    VelmoImageCache& operator=(const VelmoImageCache&) = delete;

    // The documents folder's "velmo/image_cache", created on first use.
    static const std::string& cacheFolder();

    // Stores the image's PNG encoding under `name`, replacing an earlier entry.
    void storeImage(const kit::Image& image, std::string_view name);
    // The stored image, however old; nullptr when there is none or it does not decode, in which
    // case the entry is removed.
    std::shared_ptr<kit::Image> fetchImageNamed(std::string_view name) const;
    // True when an entry for `name` exists, is fresh and decodes.
    bool imageIsInCache(std::string_view name) const;
    // The stored image when the entry is fresh and decodes (what `imageIsInCache` tells, with
    // the image it found); nullptr otherwise.
    std::shared_ptr<kit::Image> freshImageNamed(std::string_view name) const;

    // The PNG bytes behind `storeImage` and `fetchImageNamed`.
    void storeImageData(std::string_view pngData, std::string_view name);
    std::optional<std::string> fetchImageData(std::string_view name) const;
    // Where the entry for `name` lives; nothing for a name that cannot be stored (empty).
    std::optional<std::string> pathForImageNamed(std::string_view name) const;

  private:
    VelmoImageCache() = default;
    // The image in the entry's file, whose attributes the caller has just read.
    std::shared_ptr<kit::Image> imageInFile(std::string_view name, const std::string& path,
                                            const kit::FileAttributes& attributes) const;

    // Images decoded from their files, reused while the file keeps its date and size (the same
    // icons are drawn for ad after ad).
    struct Decoded {
        double modificationDate;
        uint64_t size;
        std::shared_ptr<kit::Image> image;
    };
    static constexpr size_t kMaxDecoded = 64;
    mutable std::map<std::string, Decoded, std::less<>> decoded_;
};

}  // namespace velmo
