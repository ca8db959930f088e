#pragma once

// The application's command line: its options, the environment variables it reads, and the
// help text made from both.

#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    // Device pixels per point of the screen's renderings and screenshots (the headless host's;
    // the desktop host follows its window's scale factor).
    std::optional<double> scale;
    std::vector<Screenshot> screenshots;
    std::vector<Tap> taps;
    std::vector<AlertButton> alertButtons;
    std::vector<Drag> drags;
    std::vector<Typing> typing;
    std::vector<KeyPress> keys;
    std::optional<Location> location;
    // Where the event log is appended, one JSON object per line.
    std::optional<std::string> eventsFile;
    // The user's privacy choices for this run, on top of the preferences.
    bool limitAdTracking = false;
    std::optional<std::string> adConsent;
    bool childDirected = false;

    // True when the options script the run (a time limit, a scale, input, screenshots, a
    // simulated location, an event log): such a run stays separate from an instance already
    // running.
    bool scripted() const;
};

// The parsed options, or an error message for the user; or a request for help or the version,
// which needs no options.
struct CommandLineResult {
    enum class Request { Run, Help, Version };

    std::optional<CommandLineOptions> options;
    std::string error;
    Request request = Request::Run;
};

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments);

// One option as --help describes it: its name, the form of its value (empty for a flag) and
// what it does.
struct OptionHelp {
    std::string_view name;
    std::string_view value;
    std::string_view meaning;
};
// Every option the command line takes, in the order --help lists them.
std::span<const OptionHelp> commandLineOptions();

struct EnvironmentVariableHelp {
    std::string_view name;
    std::string_view meaning;
};
// Every environment variable the application reads.
std::span<const EnvironmentVariableHelp> environmentVariables();

// The synopsis printed with a usage error.
extern const char* const kUsage;
// What --help prints: the synopsis, every option and every environment variable.
std::string helpText();
// What --version prints.
std::string versionText();

}  // namespace torvane
