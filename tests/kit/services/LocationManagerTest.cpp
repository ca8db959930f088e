/*
 * Checks kit::LocationManager against the global simulated location source, on a main run loop
 * driven by a manual clock. A fix is delivered on a later run-loop turn, reached with advance(0),
 * while a simulated error reaches the delegate within the simulateLocationError call. A second
 * delegate resets its own manager from inside a report, to check that releasing the manager
 * mid-callback is allowed.
 */
#include "kit/services/LocationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kit/core/RunLoop.h"

namespace {

class RecordingLocationDelegate : public kit::LocationManagerDelegate {
  public:
    void locationManagerDidUpdateToLocation(kit::LocationManager&, const kit::Location& location,
                                            const std::optional<kit::Location>&) override {
        fixes.push_back(location);
    }
    void locationManagerDidFailWithError(kit::LocationManager&, const kit::Error& error) override {
        errors.push_back(error);
    }
    std::vector<kit::Location> fixes;
    std::vector<kit::Error> errors;
};

// Releases the manager that reports to it, inside the report.
class ReleasingLocationDelegate : public kit::LocationManagerDelegate {
  public:
    void locationManagerDidUpdateToLocation(kit::LocationManager&, const kit::Location&,
                                            const std::optional<kit::Location>&) override {
        manager.reset();
    }
    void locationManagerDidFailWithError(kit::LocationManager&, const kit::Error&) override {
        manager.reset();
    }
    std::shared_ptr<kit::LocationManager> manager;
};

// With no simulated position, services are reported as disabled; setting a position enables them.
// The fix's timestamp must equal the manual clock's time. After stopUpdatingLocation, a new
// position plus a run-loop turn delivers nothing.
TEST(LocationManagerTest, SimulatedServiceReportsItsPositionOnTheNextTurn) {
    auto clock = std::make_shared<kit::ManualClock>();
    kit::RunLoop::main().resetForTesting(clock);
    kit::clearSimulatedLocation();
    auto manager = kit::LocationManager::create();
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    manager->setDelegate(delegate);
    EXPECT_FALSE(manager->locationServicesEnabled());

    kit::setSimulatedLocation(48.85, 2.35, 65);
    EXPECT_TRUE(manager->locationServicesEnabled());
    manager->startUpdatingLocation();
    EXPECT_TRUE(delegate->fixes.empty()) << "fixes arrive later, not inside the call";
    kit::RunLoop::main().advance(0);
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_EQ(delegate->fixes[0].latitude, 48.85);
    EXPECT_EQ(delegate->fixes[0].horizontalAccuracy, 65);
    EXPECT_EQ(delegate->fixes[0].timestamp, clock->secondsSince1970());

    kit::simulateLocationError(kit::kLocationErrorDenied);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, kit::kLocationErrorDenied);

    manager->stopUpdatingLocation();
    kit::setSimulatedLocation(1, 2, 3);
    kit::RunLoop::main().advance(0);
    EXPECT_EQ(delegate->fixes.size(), 1u) << "a stopped manager hears nothing";
    kit::clearSimulatedLocation();
}

// Runs once releasing on a fix and once on an error, where the error is simulated before the turn.
// In both cases the manager pointer must be empty after advance(0).
TEST(LocationManagerTest, DelegateMayReleaseTheManagerInsideAReport) {
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::setSimulatedLocation(48.85, 2.35, 65);
    for (bool byError : {false, true}) {
        SCOPED_TRACE(byError);
        auto delegate = std::make_shared<ReleasingLocationDelegate>();
        delegate->manager = kit::LocationManager::create();
        delegate->manager->setDelegate(delegate);
        delegate->manager->startUpdatingLocation();
        if (byError) {
            kit::simulateLocationError(kit::kLocationErrorDenied);
        }
        kit::RunLoop::main().advance(0);
        EXPECT_FALSE(delegate->manager);
    }
    // The simulated position is global, so it is cleared for tests that follow.
    kit::clearSimulatedLocation();
}

}  // namespace
