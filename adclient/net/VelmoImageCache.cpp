/*
 * Keeps server-named images as PNG files in one folder and memoizes their decoded form in memory,
 * keyed by name and checked against each file's modification date and size. Reads go through
 * pathForImageNamed, read the file's attributes, then call imageInFile, which reuses a memo entry
 * or decodes the file. Writes clear the memo entry first, so a stale decode is never returned.
 * Freshness is judged only from the file's modification date, which storeImageData sets to the
 * current time.
 */
#include "adclient/net/VelmoImageCache.h"

#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"

namespace velmo {

VelmoImageCache& VelmoImageCache::sharedCache() {
    static auto* instance = new VelmoImageCache;
    // Called on every access so the folder exists before the first path is built; the folder
    // itself is created only once.
    cacheFolder();
    return *instance;
}

const std::string& VelmoImageCache::cacheFolder() {
    static const std::string* folder = [] {
        auto path = new std::string(kit::FileManager::appendingPathComponent(
            kit::FileManager::documentsDirectory(), "velmo/image_cache"));
        kit::FileManager::createDirectoryAtPath(*path, true);
        return path;
    }();
    return *folder;
}

std::optional<std::string> VelmoImageCache::pathForImageNamed(std::string_view name) const {
    auto fileName = kit::safeFileName(name);
    if (!fileName) {
        return std::nullopt;
    }
    return kit::FileManager::appendingPathComponent(cacheFolder(), *fileName);
}

void VelmoImageCache::storeImage(const kit::Image& image, std::string_view name) {
    auto png = image.pngData();
    if (!png.empty()) {
        storeImageData(png, name);
    }
}

std::shared_ptr<kit::Image> VelmoImageCache::fetchImageNamed(std::string_view name) const {
    auto path = pathForImageNamed(name);
    auto attributes = path ? kit::FileManager::attributesOfItemAtPath(*path) : std::nullopt;
    return attributes ? imageInFile(name, *path, *attributes) : nullptr;
}

std::shared_ptr<kit::Image> VelmoImageCache::imageInFile(
    std::string_view name, const std::string& path, const kit::FileAttributes& attributes) const {
    auto known = decoded_.find(name);
    // Both date and size must match the memo; a change in either forces the file to be decoded
    // again.
    if (known != decoded_.end() && known->second.modificationDate == attributes.modificationDate &&
        known->second.size == attributes.size) {
        return known->second.image;
    }
    auto data = kit::FileManager::contentsAtPath(path);
    auto image = data ? kit::Image::imageWithData(*data) : nullptr;
    if (!image) {
        // An entry that does not decode is dropped, so that it is no longer cached and the next
        // ad fetches it again.
        kit::FileManager::removeItemAtPath(path);
        if (known != decoded_.end()) {
            decoded_.erase(known);
        }
        return nullptr;
    }
    // The memo is bounded by emptying it wholly once it holds 64 entries, rather than by evicting
    // one.
    if (decoded_.size() >= kMaxDecoded) {
        decoded_.clear();
    }
    decoded_[std::string(name)] = {attributes.modificationDate, attributes.size, image};
    return image;
}

void VelmoImageCache::storeImageData(std::string_view pngData, std::string_view name) {
    auto path = pathForImageNamed(name);
    decoded_.erase(std::string(name));
    // Written whole or not at all, so a broken write never leaves a fresh, undecodable entry.
    if (path && kit::FileManager::writeAtomically(*path, pngData)) {
        kit::FileManager::setModificationDate(*path, kit::secondsSince1970Now());
    }
}

std::optional<std::string> VelmoImageCache::fetchImageData(std::string_view name) const {
    auto path = pathForImageNamed(name);
    return path ? kit::FileManager::contentsAtPath(*path) : std::nullopt;
}

std::shared_ptr<kit::Image> VelmoImageCache::freshImageNamed(std::string_view name) const {
    auto path = pathForImageNamed(name);
    auto attributes = path ? kit::FileManager::attributesOfItemAtPath(*path) : std::nullopt;
    // The age test means "written more than kFreshnessLimit seconds ago". A file dated 3141593
    // seconds back gives -3141593, below -3141592, so it is stale. A future date gives a positive
    // difference and counts as fresh.
    if (!attributes ||
        attributes->modificationDate - kit::secondsSince1970Now() < -kFreshnessLimit) {
        return nullptr;
    }
    return imageInFile(name, *path, *attributes);
}

bool VelmoImageCache::imageIsInCache(std::string_view name) const {
    return freshImageNamed(name) != nullptr;
}

}  // namespace velmo
