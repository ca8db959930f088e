#include "adclient/core/VelmoLocationManager.h"

#include <algorithm>
#include <cmath>

#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"

namespace velmo {

namespace {

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

}  // namespace

VelmoLocationManager& VelmoLocationManager::sharedManager() {
    static auto* instance = new std::shared_ptr<VelmoLocationManager>(new VelmoLocationManager);
    return **instance;
}

VelmoLocationManager::VelmoLocationManager()
    : systemLocationManager_(kit::LocationManager::create()) {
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

const std::optional<std::string>& VelmoLocationManager::locationString() {
    if (!locationString_) {
        auto contents = kit::FileManager::contentsAtPath(locationCachePath());
        if (contents && isASCII(*contents)) {
            locationString_ = std::move(contents);
        }
    }
    return locationString_;
}

std::optional<double> VelmoLocationManager::lastUpdated() {
    if (!lastUpdated_) {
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
    bool stale = !updated || kit::secondsSince1970Now() - *updated > kMaximumAge;
    if (locationServicesEnabled() && stale) {
        systemLocationManager_->setDelegate(weak_from_this());
        systemLocationManager_->startUpdatingLocation();
    }
}

void VelmoLocationManager::writeLocationStringToCache() {
    double now = kit::secondsSince1970Now();
    const auto& path = locationCachePath();
    if (kit::FileManager::writeAtomically(path, locationString_.value_or(""))) {
        kit::FileManager::setModificationDate(path, now);
    }
    lastUpdated_ = now;
}

void VelmoLocationManager::locationManagerDidUpdateToLocation(kit::LocationManager& manager,
                                                              const kit::Location& newLocation,
                                                              const std::optional<kit::Location>&) {
    bool nearNullIsland = std::fabs(newLocation.latitude) <= kNullIslandTolerance &&
                          std::fabs(newLocation.longitude) <= kNullIslandTolerance;
    bool old = kit::secondsSince1970Now() - newLocation.timestamp > kMaximumAge;
    if (nearNullIsland || old) {
        return;
    }
    locationString_ = stringForLocation(newLocation);
    writeLocationStringToCache();
    if (newLocation.horizontalAccuracy <= kSufficientAccuracy) {
        manager.stopUpdatingLocation();
    }
}

void VelmoLocationManager::locationManagerDidFailWithError(kit::LocationManager& manager,
                                                           const kit::Error& error) {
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
