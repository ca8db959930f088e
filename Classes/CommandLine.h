#pragma once

// The application's command line.

#include <optional>
#include <string>
#include <vector>

#include "kit/ui/KeyChord.h"

namespace torvane {

struct CommandLineOptions {
    struct Screenshot {
        double atSeconds;
        std::string file;
    };
    struct Tap {
        double atSeconds;
        double x;
        double y;
    };
    // Presses button `index` of the alert or action sheet on screen at that time.
    struct AlertButton {
        double atSeconds;
        int index;
    };
    // A finger pressed at `from`, moved in a straight line and lifted at `to` over `duration`.
    struct Drag {
        double atSeconds;
        double fromX, fromY;
        double toX, toY;
        double duration;
    };
    // Text typed into the focused field (a line end in it is Return).
    struct Typing {
        double atSeconds;
        std::string text;
    };
    // A key pressed with its modifiers ("Return", "Tab", "Shift+Tab", "Alt+2", "Ctrl+Q").
    struct KeyPress {
        double atSeconds;
        kit::KeyChord chord;
    };
    struct Location {
        double latitude;
        double longitude;
        double accuracy;
    };

    // The host named by --host (--desktop and --headless are short for two of them); without
    // one, the host table picks.
    std::optional<std::string> host;
    std::optional<double> runForSeconds;
    std::vector<Screenshot> screenshots;
    std::vector<Tap> taps;
    std::vector<AlertButton> alertButtons;
    std::vector<Drag> drags;
    std::vector<Typing> typing;
    std::vector<KeyPress> keys;
    std::optional<Location> location;
    // Where the event log is appended, one JSON object per line.
    std::optional<std::string> eventsFile;
};

// The parsed options, or an error message for the user.
struct CommandLineResult {
    std::optional<CommandLineOptions> options;
    std::string error;
    bool helpRequested = false;
};

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments);
extern const char* const kUsage;

}  // namespace torvane
