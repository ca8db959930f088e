#pragma once

// kit::LocationManager: the location service as the ad client sees it: an interface that reports
// fixes and errors to a weakly held delegate on the main run loop. This machine has no positioning
// hardware; the service is simulated: the application feeds it a fixed position (its `--location`
// option) through `setSimulatedLocation`, and without one location services are off.
// Main thread.

#include <memory>
#include <optional>

#include "kit/core/Error.h"

namespace kit {

inline constexpr const char* kLocationErrorDomain = "LocationErrorDomain";
// The user denied access to the location.
inline constexpr int kLocationErrorDenied = 1;

struct Location {
    double latitude = 0;
    double longitude = 0;
    // Radius of uncertainty in metres.
    double horizontalAccuracy = 0;
    // When the fix was taken, in seconds since 1970.
    double timestamp = 0;
};

class LocationManager;

class LocationManagerDelegate {
  public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(LocationManager& manager,
                                                    const Location& newLocation,
                                                    const std::optional<Location>& oldLocation) = 0;
    virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error) = 0;
};

class LocationManager {
  public:
    // A manager of the platform's location service (here: the simulated one).
    static std::shared_ptr<LocationManager> create();

    virtual ~LocationManager() = default;

    // Whether the user has location services switched on at all.
    virtual bool locationServicesEnabled() const = 0;
    virtual void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) = 0;
    // Fixes and errors are reported to the delegate until `stopUpdatingLocation`.
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;
    virtual bool isUpdatingLocation() const = 0;
};

// The simulated service shared by every manager of the process. A position set here is reported,
// stamped with the current date, to every updating manager on the next run-loop turn, and to each
// manager that starts updating later.
void setSimulatedLocation(double latitude, double longitude, double horizontalAccuracy);
// Switches location services off (and forgets the position), as on a machine without one.
void clearSimulatedLocation();
// Reports an error (e.g. kLocationErrorDenied) to every updating manager (tests).
void simulateLocationError(int code);

}  // namespace kit
