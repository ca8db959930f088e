#pragma once

// The application's command line.

#include <optional>
#include <string>
#include <vector>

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
    struct Location {
        double latitude;
        double longitude;
        double accuracy;
    };

    // --headless: the headless host even with a display; --desktop: the desktop host, which then
    // needs a display. Neither: the desktop host when a display exists.
    bool headless = false;
    bool desktop = false;
    std::optional<double> runForSeconds;
    std::vector<Screenshot> screenshots;
    std::vector<Tap> taps;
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
