/*
 * Keeps the device's last coordinate as "latitude,longitude" text, both in memory and in a cache
 * file, and refreshes it from the system location service when the cache is missing or more than a
 * day old. Reads are lazy: the first call to locationString or lastUpdated reads the file, and a
 * file that fails the coordinate check is deleted. Fixes arrive through the delegate callbacks,
 * which filter them, cache them and write them out. Updates stop on a good enough fix or a denial.
 */
#include "adclient/core/VelmoLocationManager.h"

#include <charconv>
#include <cmath>

#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"

namespace velmo {

namespace {

// A decimal number as "%f" writes it: optional minus sign, digits, optional fraction; the whole of
// `text`.
std::optional<double> decimalNumber(std::string_view text) {
    // Parses with std::from_chars in fixed format, which takes no exponent, leading '+' or
    // whitespace. The end check rejects trailing text, so "1e5" stops after "1" and fails, and
    // isfinite drops infinity and NaN.
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

VelmoLocationManager& VelmoLocationManager::sharedManager() {
    // The instance is held by a heap-allocated shared_ptr that is never deleted, so it outlives
    // static destruction, and weak_from_this, used when it becomes the system manager's delegate,
    // returns a live pointer.
    static auto* instance = new std::shared_ptr<VelmoLocationManager>(new VelmoLocationManager);
    return **instance;
}

VelmoLocationManager::VelmoLocationManager()
    : systemLocationManager_(kit::LocationManager::create()) {
    // Called for its side effect: the first call creates the cache folder before any read or write
    // of the file.
    locationCachePath();
}

const std::string& VelmoLocationManager::locationCachePath() {
    static const std::string* path = [] {
        auto folder = kit::FileManager::appendingPathComponent(
            kit::FileManager::documentsDirectory(), "velmo/location_cache");
        kit::FileManager::createDirectoryAtPath(folder, true);
        return new std::string(kit::FileManager::appendingPathComponent(folder, "location.txt"));
    }();
    return *path;
}

std::string VelmoLocationManager::stringForLocation(double latitude, double longitude) {
    return kit::fixedDecimals(latitude, 6) + "," + kit::fixedDecimals(longitude, 6);
}

std::string VelmoLocationManager::stringForTimestamp(double secondsSince1970) {
    return kit::fixedDecimals(secondsSince1970, 6);
}

std::string VelmoLocationManager::stringForLocation(const kit::Location& location) {
    return stringForLocation(location.latitude, location.longitude);
}

bool VelmoLocationManager::locationServicesEnabled() const {
    return systemLocationManager_->locationServicesEnabled() && !canceledByUser_;
}

bool VelmoLocationManager::isLocationString(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    // Splits at the first comma, so a second comma lands in the longitude text and fails the
    // whole-text parse. For example, "91.0,10.0" parses but fails the ±90 latitude check.
    auto latitude = decimalNumber(text.substr(0, comma));
    auto longitude = decimalNumber(text.substr(comma + 1));
    return latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180;
}

std::optional<std::string> VelmoLocationManager::readCacheFile() {
    const auto& path = locationCachePath();
    auto contents = kit::FileManager::contentsAtPath(path, kMaximumCacheFileSize);
    if (contents && isLocationString(*contents)) {
        return contents;
    }
    // Whatever else lies there (junk, a link, a FIFO) goes, so that a fresh fix replaces it.
    kit::FileManager::removeItemAtPath(path);
    return std::nullopt;
}

const std::optional<std::string>& VelmoLocationManager::locationString() {
    // Only an empty value triggers a read, so while no coordinate exists, each call reads the file
    // again and may delete it.
    if (!locationString_) {
        locationString_ = readCacheFile();
    }
    return locationString_;
}

std::optional<double> VelmoLocationManager::lastUpdated() {
    // The date is taken only from a file that still holds a coordinate; readCacheFile has removed
    // any other, so lastUpdated stays empty and updateIfAppropriate treats the cache as stale.
    if (!lastUpdated_ && readCacheFile()) {
        if (auto attributes = kit::FileManager::attributesOfItemAtPath(locationCachePath())) {
            lastUpdated_ = attributes->modificationDate;
        }
    }
    return lastUpdated_;
}

void VelmoLocationManager::setLocationString(std::optional<std::string> locationString) {
    locationString_ = std::move(locationString);
}

void VelmoLocationManager::setLastUpdated(std::optional<double> lastUpdated) {
    lastUpdated_ = lastUpdated;
}

void VelmoLocationManager::updateIfAppropriate() {
    auto updated = lastUpdated();
    // For example, a date written 90000 seconds ago is past the 86400-second limit and counts as
    // stale.
    bool stale = !updated || kit::secondsSince1970Now() - *updated > kMaximumAge;
    if (locationServicesEnabled() && stale) {
        // The delegate is set before updates start, so the first fix reaches this object.
        systemLocationManager_->setDelegate(weak_from_this());
        systemLocationManager_->startUpdatingLocation();
    }
}

void VelmoLocationManager::writeLocationStringToCache() {
    double now = kit::secondsSince1970Now();
    const auto& path = locationCachePath();
    // With no coordinate, an empty file is written, which a later readCacheFile rejects and
    // removes. The file's date is set to the time taken before the write, the same value kept in
    // lastUpdated_.
    if (kit::FileManager::writeAtomically(path, locationString_.value_or(""))) {
        kit::FileManager::setModificationDate(path, now);
    }
    // Set even when the write fails, so the in-memory cache counts as fresh for the next day of
    // this run.
    lastUpdated_ = now;
}

void VelmoLocationManager::locationManagerDidUpdateToLocation(kit::LocationManager& manager,
                                                              const kit::Location& newLocation,
                                                              const std::optional<kit::Location>&) {
    // Both axes must be within 0.001 degrees to be ignored; a fix at (0.0005, 12.3) is kept.
    bool nearNullIsland = std::fabs(newLocation.latitude) <= kNullIslandTolerance &&
                          std::fabs(newLocation.longitude) <= kNullIslandTolerance;
    bool old = kit::secondsSince1970Now() - newLocation.timestamp > kMaximumAge;
    if (nearNullIsland || old) {
        return;
    }
    locationString_ = stringForLocation(newLocation);
    writeLocationStringToCache();
    // A less accurate fix is still cached, and updates continue so that a better one can overwrite
    // it.
    if (newLocation.horizontalAccuracy <= kSufficientAccuracy) {
        manager.stopUpdatingLocation();
    }
}

void VelmoLocationManager::locationManagerDidFailWithError(kit::LocationManager& manager,
                                                           const kit::Error& error) {
    // Only a denial stops updates and turns off locationServicesEnabled for this run; other errors
    // leave the updates running.
    if (error.code == kit::kLocationErrorDenied) {
        canceledByUser_ = true;
        manager.stopUpdatingLocation();
    }
}

void VelmoLocationManager::resetForTesting() {
    systemLocationManager_->stopUpdatingLocation();
    systemLocationManager_ = kit::LocationManager::create();
    lastUpdated_.reset();
    locationString_.reset();
    canceledByUser_ = false;
}

}  // namespace velmo
