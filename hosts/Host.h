#pragma once

// What `main` needs from a host, the part of the program that shows the screen and turns the
// user's input into touches. A host installs kit's `HostHooks` (and, where its platform has a
// main loop of its own, a run-loop backend) while it lives. `main.cpp` makes the one host of the
// process from the host table (`hosts/HostTable.h`) and owns it; main thread only.

#include <string>

#include "kit/graphics/Geometry.h"

namespace hosts {

// How a launch meets the application already running on the desktop: a person's second launch
// joins it (the running window comes forward and the new process ends), a scripted run or a test
// stays separate. Hosts without a desktop always run separately.
enum class Instance { Joining, Separate };

class Host {
  public:
    virtual ~Host() = default;

    // True when this launch joined the application already running: that one was asked to show
    // its window, and this process has nothing more to do.
    virtual bool joinedRunningInstance() const { return false; }

    // Shows the screen as it changes and runs the main run loop until `kit::RunLoop::main()` is
    // stopped.
    virtual void run() = 0;

    // Writes a PNG of the whole screen as it is now; false when the file cannot be written.
    virtual bool writePNG(const std::string& path) = 0;

    // A touch at a point of the screen (320 × 480 points): the view hit where it begins receives
    // its moves and its end.
    virtual void touchDown(kit::Point screenPoint) = 0;
    virtual void touchMove(kit::Point screenPoint) = 0;
    virtual void touchUp(kit::Point screenPoint) = 0;
    // A touch that begins and ends at one point.
    void tap(kit::Point screenPoint) {
        touchDown(screenPoint);
        touchUp(screenPoint);
    }
};

}  // namespace hosts
