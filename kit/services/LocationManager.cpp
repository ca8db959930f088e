/*
 * Simulates the location service. A process-wide SimulatedService holds the one position and weak
 * references to every manager made by `create`. `setSimulatedLocation` stores the position and
 * asks each updating manager, found through `liveManagers`, to report on the next main run-loop
 * turn; a manager that starts updating posts such a report itself. Each report copies the
 * position, stamps it with the current time and passes it, with the manager's previous fix, to the
 * delegate. `simulateLocationError` reaches updating managers at once, without posting.
 */
#include "kit/services/LocationManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kit/core/RunLoop.h"

namespace kit {

namespace {

class SimulatedLocationManager;

// The simulated position and the managers that listen to it. Never destroyed.
struct SimulatedService {
    std::optional<Location> location;
    // Held weakly so the service never keeps a manager alive; expired entries are dropped by
    // `liveManagers`.
    std::vector<std::weak_ptr<SimulatedLocationManager>> managers;

    static SimulatedService& shared() {
        // Created on first use and never deleted, so it is still valid while other statics are
        // being destroyed.
        static SimulatedService* service = new SimulatedService;
        return *service;
    }
};

class SimulatedLocationManager final
    : public LocationManager,
      public std::enable_shared_from_this<SimulatedLocationManager> {
  public:
    bool locationServicesEnabled() const override {
        return SimulatedService::shared().location.has_value();
    }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    void startUpdatingLocation() override {
        // A second start while already updating posts no extra report.
        if (updating_) {
            return;
        }
        updating_ = true;
        reportLocationSoon();
    }
    // Only clears the flag; a report already posted finds `updating_` false when it runs and
    // delivers nothing.
    void stopUpdatingLocation() override { updating_ = false; }
    bool isUpdatingLocation() const override { return updating_; }

    // Delivers the simulated position on the next turn, if this manager still wants it then.
    void reportLocationSoon() {
        // Captures a weak reference, so a manager released before the turn runs is not kept alive
        // and reports nothing.
        RunLoop::main().post([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->updating_) {
                self->reportLocation();
            }
        });
    }

    void reportError(int code) {
        auto delegate = delegate_.lock();
        // Errors are delivered at once rather than posted, and only to a manager that is currently
        // updating.
        if (updating_ && delegate) {
            delegate->locationManagerDidFailWithError(*this, Error{kLocationErrorDomain, code, {}});
        }
    }

  private:
    void reportLocation() {
        auto& simulated = SimulatedService::shared().location;
        auto delegate = delegate_.lock();
        // If the position was cleared between posting and running, nothing is reported and
        // `lastLocation_` keeps its old fix.
        if (!simulated || !delegate) {
            return;
        }
        Location fix = *simulated;
        // The stored position carries timestamp 0; each report is stamped with the time of
        // delivery.
        fix.timestamp = secondsSince1970Now();
        // The first report passes no old location; the second passes the first fix, and so on.
        auto previous = std::exchange(lastLocation_, fix);
        delegate->locationManagerDidUpdateToLocation(*this, fix, previous);
    }

    std::weak_ptr<LocationManagerDelegate> delegate_;
    std::optional<Location> lastLocation_;
    bool updating_ = false;
};

// The live managers; forgotten ones are dropped on the way.
std::vector<std::shared_ptr<SimulatedLocationManager>> liveManagers() {
    auto& managers = SimulatedService::shared().managers;
    std::vector<std::shared_ptr<SimulatedLocationManager>> live;
    // Collects strong references while pruning expired entries in place; holding them in `live`
    // keeps each manager alive through the caller's loop.
    std::erase_if(managers, [&](const auto& weak) {
        auto manager = weak.lock();
        if (!manager) {
            return true;
        }
        live.push_back(std::move(manager));
        return false;
    });
    return live;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::create() {
    auto manager = std::make_shared<SimulatedLocationManager>();
    // Registered weakly; the caller's pointer alone keeps the manager alive.
    SimulatedService::shared().managers.push_back(manager);
    return manager;
}

void setSimulatedLocation(double latitude, double longitude, double horizontalAccuracy) {
    SimulatedService::shared().location = Location{latitude, longitude, horizontalAccuracy, 0};
    for (auto& manager : liveManagers()) {
        // Managers not updating get nothing now; they receive the position when they start.
        if (manager->isUpdatingLocation()) {
            manager->reportLocationSoon();
        }
    }
}

void clearSimulatedLocation() {
    // Notifies no manager; reports already posted find no position when they run and deliver
    // nothing.
    SimulatedService::shared().location.reset();
}

void simulateLocationError(int code) {
    for (auto& manager : liveManagers()) {
        manager->reportError(code);
    }
}

}  // namespace kit
