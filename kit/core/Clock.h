#pragma once

/// \file
/// Time sources for the run loop. `RealClock` reads the system clocks; `ManualClock` is virtual
/// time for tests: it only moves when the run loop is told to advance it, so timers are tested
/// without sleeping. Times are seconds as doubles.

namespace kit {

/// A source of monotonic and wall-clock time.
class Clock {
  public:
    virtual ~Clock() = default;
    /// Monotonic seconds from an arbitrary origin; used for timers and intervals.
    virtual double now() const = 0;
    /// Wall-clock seconds since 1970-01-01 UTC; used for dates.
    virtual double secondsSince1970() const = 0;
    /// True when time moves only through `advanceTo` (the run loop then never sleeps for timers).
    virtual bool isManual() const { return false; }
    /// A manual clock moves to `time` when it lies ahead; other clocks ignore it.
    virtual void advanceTo(double /*time*/) {}
};

/// The system's clocks: the monotonic clock and the real-time clock.
class RealClock final : public Clock {
  public:
    double now() const override;
    double secondsSince1970() const override;
};

/// Virtual time for tests: it moves only through `advanceTo`.
class ManualClock final : public Clock {
  public:
    /// Virtual time starts at monotonic 0 and at the given wall-clock date.
    explicit ManualClock(double startSecondsSince1970 = 1'767'225'600.0 /* 2026-01-01 */)
        : wallOrigin_(startSecondsSince1970) {}

    double now() const override { return now_; }
    double secondsSince1970() const override { return wallOrigin_ + now_; }
    bool isManual() const override { return true; }
    void advanceTo(double time) override {
        if (time > now_) {
            now_ = time;
        }
    }

  private:
    double wallOrigin_;
    double now_ = 0;
};

}  // namespace kit
