#pragma once

// VelmoLocationManager: the device's last known coordinate as "%f,%f" text, kept in the documents
// folder's "velmo/location_cache/location.txt" (whose modification date is the update time) and
// refreshed from the location service at most about once a day. The ad request reads it. A cache
// file that is not a short regular file holding a coordinate is removed and the location
// refreshed, so nothing but a coordinate is ever sent. A process-wide singleton, never destroyed;
// main thread. Dates come from the run loop's clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/services/LocationManager.h"

namespace velmo {

class VelmoLocationManager : public kit::LocationManagerDelegate,
                             public std::enable_shared_from_this<VelmoLocationManager> {
  public:
    // A cache older than this is refreshed; a fix older than this is ignored.
    static constexpr double kMaximumAge = 86400;
    // Fixes within this many degrees of (0, 0) on both axes are ignored.
    static constexpr double kNullIslandTolerance = 0.001;
    // A fix at least this accurate (metres) ends the updates.
    static constexpr double kSufficientAccuracy = 200.0;
    // A cache file longer than this holds no coordinate.
    static constexpr uint64_t kMaximumCacheFileSize = 256;

    static VelmoLocationManager& sharedManager();
    VelmoLocationManager(const VelmoLocationManager&) = delete;
    VelmoLocationManager& operator=(const VelmoLocationManager&) = delete;

    // "%f,%f" of latitude and longitude (six decimals, whatever the process locale).
    static std::string stringForLocation(double latitude, double longitude);
    static std::string stringForLocation(const kit::Location& location);
    // "%f" of a time in seconds since 1970 (six decimals, whatever the process locale).
    static std::string stringForTimestamp(double secondsSince1970);
    // True for "%f,%f" text of a latitude within ±90 and a longitude within ±180 degrees.
    static bool isLocationString(std::string_view text);
    static const std::string& locationCachePath();

    // True when the service is on and the user has not denied access during this run.
    bool locationServicesEnabled() const;
    // The cached coordinate, read from the cache file at first need.
    const std::optional<std::string>& locationString();
    // When the coordinate was written (seconds since 1970), the cache file's date at first need.
    std::optional<double> lastUpdated();
    void setLocationString(std::optional<std::string> locationString);
    void setLastUpdated(std::optional<double> lastUpdated);

    // Starts location updates when the service is on and the cache is missing or stale.
    void updateIfAppropriate();
    // Writes the coordinate to the cache file and sets `lastUpdated` to now.
    void writeLocationStringToCache();

    void locationManagerDidUpdateToLocation(
        kit::LocationManager& manager, const kit::Location& newLocation,
        const std::optional<kit::Location>& oldLocation) override;
    void locationManagerDidFailWithError(kit::LocationManager& manager,
                                         const kit::Error& error) override;

    kit::LocationManager& systemLocationManager() { return *systemLocationManager_; }

    // Forgets the fields and the denial and takes a new location manager (tests).
    void resetForTesting();

  private:
    VelmoLocationManager();
    // The cache file's coordinate; a file that holds none is removed.
    static std::optional<std::string> readCacheFile();

    std::optional<double> lastUpdated_;
    std::optional<std::string> locationString_;
    std::shared_ptr<kit::LocationManager> systemLocationManager_;
    bool canceledByUser_ = false;
};

}  // namespace velmo
