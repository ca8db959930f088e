/*
 * Parses the argument list into CommandLineOptions and builds the --help and --version texts. The
 * kOptions table drives both: its order is the help order, and an entry with a non-empty value
 * form makes an option consume the next argument. parseCommandLine walks the arguments once. It
 * handles help, version, host shorthands and privacy flags itself, then hands each valued option's
 * text to readOptionValue, whose parsers return nullopt on any malformed value. The first problem
 * ends parsing with a message; help or version ends it with a request.
 */
#include "Classes/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "kit/core/BundleInfo.h"
#include "kit/ui/Screen.h"

namespace torvane {

// helpText starts with this synopsis, which is written by hand, apart from kOptions.
const char* const kUsage =
    "usage: torvane [--host NAME | --desktop | --headless] [--run-for SECONDS]\n"
    "               [--screenshot-at SECONDS:FILE]... [--tap SECONDS:X,Y]...\n"
    "               [--drag SECONDS:X1,Y1:X2,Y2:DURATION]... [--scale N]\n"
    "               [--alert-button SECONDS:INDEX]... [--type SECONDS:TEXT]...\n"
    "               [--key SECONDS:[MODIFIER+]KEY]...\n"
    "               [--location LAT,LON[,ACCURACY]] [--events FILE]\n"
    "               [--limit-ad-tracking] [--ad-consent STRING] [--child-directed]\n"
    "       torvane --help | --version\n";

namespace {

// Besides the help text, takesValue reads this table: a non-empty value form makes
// parseCommandLine take the next argument as the option's value. An entry added with an empty
// value form is refused as unknown unless shorthandHost or readPrivacySwitch handle it.
constexpr OptionHelp kOptions[] = {
    {"--help", "", "print this help and exit"},
    {"--version", "", "print the version and exit"},
    {"--host", "NAME",
     "run on host NAME: desktop (a GTK window; needs a display) or headless (renders to images "
     "only); without it, desktop when a display is named, else headless"},
    {"--desktop", "", "short for --host desktop"},
    {"--headless", "", "short for --host headless"},
    {"--run-for", "SECONDS", "stop after that many seconds (default: run until interrupted)"},
    {"--scale", "N",
     "draw the screen at N device pixels per point, from 1 to 4 (default 1): screenshots are "
     "320N x 480N pixels; the desktop host follows its window's scale factor instead"},
    {"--screenshot-at", "SECONDS:FILE",
     "write a PNG of the whole 320 x 480 screen at that time, in device pixels; repeatable"},
    {"--tap", "SECONDS:X,Y",
     "a touch that begins and ends at screen point (X, Y) at that time; repeatable"},
    {"--drag", "SECONDS:X1,Y1:X2,Y2:DURATION",
     "a finger pressed at (X1, Y1) at that time, moved in a line and lifted at (X2, Y2) after "
     "DURATION seconds; repeatable"},
    {"--alert-button", "SECONDS:INDEX",
     "a tap on button INDEX (from 0) of the alert or action sheet on screen; repeatable"},
    {"--type", "SECONDS:TEXT",
     "TEXT typed into the focused field at that time (a line end is Return); repeatable"},
    {"--key", "SECONDS:KEY",
     "KEY pressed at that time, as from the keyboard: a key name (Return, Tab, Escape, Backspace, "
     "space, Left, Right, Up, Down, Home, End, Page_Up, Page_Down) or one character, after "
     "modifiers Ctrl+, Alt+, Shift+, Super+ (Shift+Tab, Alt+2, Ctrl+Q); repeatable"},
    {"--location", "LAT,LON[,ACCURACY]", "the simulated device location"},
    {"--events", "FILE", "append the event log to FILE, one JSON object per line"},
    {"--limit-ad-tracking", "",
     "limit ad tracking for this run: no device identifier, location or demographic data in "
     "ad requests"},
    {"--ad-consent", "STRING",
     "the user's consent string, sent with every ad request for this run"},
    {"--child-directed", "",
     "mark ad requests as directed at children for this run (withholds the same data)"},
};

// Only listed by helpText and returned by environmentVariables; nothing in this file reads these
// variables.
constexpr EnvironmentVariableHelp kEnvironment[] = {
    {"VELMO_AD_SERVER", "the whole ad server endpoint URL (development, tests, the demo)"},
    {"VELMO_STATIC_BASE", "the static-content server base URL"},
    {"TORVANE_DOCUMENTS",
     "the documents folder (default $XDG_DATA_HOME/torvane, else ~/.local/share/torvane)"},
    {"XDG_DATA_HOME", "where the documents folder lies when TORVANE_DOCUMENTS is not set"},
    {"HOME", "the home folder, for the default documents folder"},
    {"TORVANE_WEB_PROXY",
     "the HTTP proxy of the desktop host's web pages; loopback addresses are reached directly"},
    {"LC_ALL",
     "the language of the ad client's texts and requests (the first of LC_ALL, "
     "LC_MESSAGES and LANG that is set)"},
    {"LC_MESSAGES", "see LC_ALL"},
    {"LANG", "see LC_ALL"},
    {"DISPLAY",
     "the X display of the desktop host; without it or WAYLAND_DISPLAY, the headless "
     "host runs"},
    {"WAYLAND_DISPLAY", "the Wayland display of the desktop host"},
};

// The split described here matches CommandLineOptions::scripted, which ignores the host and
// privacy options.
constexpr const char* kDescription =
    "Torvane: the product's web site, microblog profile and video channel in tabs,\n"
    "with a banner ad from the Velmo ad network. Without options that script the\n"
    "run, a second launch shows the window already open and exits; with them (any\n"
    "option but --host, --desktop, --headless and the privacy switches), each run\n"
    "has a window of its own.\n";

// Exact, case-sensitive match on the full name; nullptr for anything not in kOptions, including
// "-h".
const OptionHelp* findOption(std::string_view name) {
    auto found = std::find_if(std::begin(kOptions), std::end(kOptions),
                              [name](const OptionHelp& option) { return option.name == name; });
    return found == std::end(kOptions) ? nullptr : found;
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    // from_chars takes no leading whitespace or plus sign, so " 5" and "+5" fail, and an empty
    // text fails as invalid.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1.5s" fails; isfinite rejects "inf" and "nan", which
    // from_chars otherwise accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseSeconds(std::string_view text) {
    auto value = parseNumber(text);
    // Times and durations may be zero but not negative: "0" passes, "-1" gives nullopt.
    return value && *value >= 0 ? value : std::nullopt;
}

// Splits "a<separator>b<separator>c" into its fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Each separator ends one field, and the text after the last one is the final field. So "a,,b"
    // gives {"a", "", "b"}, and an empty text gives one empty field.
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1) {
        fields.push_back(text.substr(start, at - start));
    }
    fields.push_back(text.substr(start));
    return fields;
}

// "SECONDS:TEXT" with a text that is not empty (and may hold colons).
std::optional<std::pair<double, std::string_view>> parseTimedText(std::string_view text) {
    // Only the first colon splits, so "2:a:b" gives {2, "a:b"}. "2:" is refused, and ":x" fails
    // because the empty seconds do not parse.
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) {
        return std::nullopt;
    }
    auto seconds = parseSeconds(text.substr(0, colon));
    if (!seconds) {
        return std::nullopt;
    }
    return std::pair{*seconds, text.substr(colon + 1)};
}

// A scale the screen takes: a number from 1 to kit::Screen::kMaxScale.
std::optional<double> parseScale(std::string_view text) {
    auto value = parseNumber(text);
    // Bounds are inclusive and fractions are allowed: "1.5" passes, while "0.5" or anything above
    // kMaxScale gives nullopt.
    return value && *value >= 1 && *value <= kit::Screen::kMaxScale ? value : std::nullopt;
}

std::optional<CommandLineOptions::Screenshot> parseScreenshot(std::string_view text) {
    auto timed = parseTimedText(text);
    if (!timed) {
        return std::nullopt;
    }
    return CommandLineOptions::Screenshot{timed->first, std::string(timed->second)};
}

std::optional<CommandLineOptions::Typing> parseTyping(std::string_view text) {
    auto timed = parseTimedText(text);
    if (!timed) {
        return std::nullopt;
    }
    return CommandLineOptions::Typing{timed->first, std::string(timed->second)};
}

std::optional<CommandLineOptions::KeyPress> parseKeyPress(std::string_view text) {
    auto timed = parseTimedText(text);
    // The key chord is parsed only when the timing part was valid; either failure gives nullopt.
    auto chord = timed ? kit::KeyChord::parse(timed->second) : std::nullopt;
    if (!chord) {
        return std::nullopt;
    }
    return CommandLineOptions::KeyPress{timed->first, *chord};
}

std::optional<CommandLineOptions::Tap> parseTap(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    auto seconds = parseSeconds(text.substr(0, colon));
    // Coordinates use parseNumber, so unlike times they may be negative. "3:10,20" gives a tap at
    // 3 s on (10, 20), while "3:10" and "3:10,20,30" fail on the field count.
    auto point = split(text.substr(colon + 1), ',');
    if (!seconds || point.size() != 2) {
        return std::nullopt;
    }
    auto x = parseNumber(point[0]);
    auto y = parseNumber(point[1]);
    if (!x || !y) {
        return std::nullopt;
    }
    return CommandLineOptions::Tap{*seconds, *x, *y};
}

std::optional<CommandLineOptions::AlertButton> parseAlertButton(std::string_view text) {
    auto timed = parseTimedText(text);
    if (!timed) {
        return std::nullopt;
    }
    std::string_view indexText = timed->second;
    int index = -1;
    // The whole text must be a non-negative int: "0" and "2" pass, while "-1", "1.0" and
    // out-of-range numbers fail.
    auto [end, error] =
        std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    if (error != std::errc() || end != indexText.data() + indexText.size() || index < 0) {
        return std::nullopt;
    }
    return CommandLineOptions::AlertButton{timed->first, index};
}

std::optional<std::pair<double, double>> parsePoint(std::string_view text) {
    auto fields = split(text, ',');
    if (fields.size() != 2) {
        return std::nullopt;
    }
    auto x = parseNumber(fields[0]);
    auto y = parseNumber(fields[1]);
    if (!x || !y) {
        return std::nullopt;
    }
    return std::pair{*x, *y};
}

std::optional<CommandLineOptions::Drag> parseDrag(std::string_view text) {
    // Exactly four colon-separated fields: "1:10,20:30,40:0.5" starts at 1 s and moves from (10,
    // 20) to (30, 40) over 0.5 s.
    auto fields = split(text, ':');
    if (fields.size() != 4) {
        return std::nullopt;
    }
    auto seconds = parseSeconds(fields[0]);
    auto from = parsePoint(fields[1]);
    auto to = parsePoint(fields[2]);
    auto duration = parseSeconds(fields[3]);
    if (!seconds || !from || !to || !duration) {
        return std::nullopt;
    }
    return CommandLineOptions::Drag{*seconds,  from->first, from->second,
                                    to->first, to->second,  *duration};
}

std::optional<CommandLineOptions::Location> parseLocation(std::string_view text) {
    auto fields = split(text, ',');
    if (fields.size() < 2 || fields.size() > 3) {
        return std::nullopt;
    }
    auto latitude = parseNumber(fields[0]);
    auto longitude = parseNumber(fields[1]);
    // A missing accuracy reads as 0; with three fields, an unparsable third field fails the whole
    // location.
    auto accuracy = fields.size() == 3 ? parseNumber(fields[2]) : std::optional<double>(0.0);
    // Latitude must lie within ±90 and longitude within ±180, inclusive, so "91,0" and "0,181" are
    // refused, as is a negative accuracy.
    if (!latitude || !longitude || !accuracy || std::abs(*latitude) > 90 ||
        std::abs(*longitude) > 180 || *accuracy < 0) {
        return std::nullopt;
    }
    return CommandLineOptions::Location{*latitude, *longitude, *accuracy};
}

CommandLineResult failure(std::string message) {
    return {std::nullopt, std::move(message)};
}

// The host a shorthand option stands for.
std::optional<std::string_view> shorthandHost(const std::string& option) {
    if (option == "--desktop") {
        return "desktop";
    }
    if (option == "--headless") {
        return "headless";
    }
    return std::nullopt;
}

// Records the host an option names; an error message when it is empty or another one was named
// before. Whether this build has it is the host table's question.
std::optional<std::string> chooseHost(std::string_view name, CommandLineOptions& options) {
    if (name.empty()) {
        return std::string("--host needs a host name");
    }
    // Naming the same host twice is accepted, so "--desktop --host desktop" passes; only a
    // different name is an error.
    if (options.host && *options.host != name) {
        return "two hosts given: " + *options.host + " and " + std::string(name);
    }
    options.host = std::string(name);
    return std::nullopt;
}

// Reads the value of `option` into `options`; false when it is not valid.
bool readOptionValue(const std::string& option, std::string_view value,
                     CommandLineOptions& options) {
    // An option not matched below falls through to the location parser at the end, so every valued
    // option other than --host needs a branch here.
    if (option == "--run-for") {
        // A later --run-for or --scale replaces an earlier one; the repeatable options below
        // append instead.
        options.runForSeconds = parseSeconds(value);
        return options.runForSeconds.has_value();
    }
    if (option == "--scale") {
        options.scale = parseScale(value);
        return options.scale.has_value();
    }
    if (option == "--screenshot-at") {
        auto screenshot = parseScreenshot(value);
        if (screenshot) {
            options.screenshots.push_back(*screenshot);
        }
        return screenshot.has_value();
    }
    if (option == "--tap") {
        auto tap = parseTap(value);
        if (tap) {
            options.taps.push_back(*tap);
        }
        return tap.has_value();
    }
    if (option == "--alert-button") {
        auto press = parseAlertButton(value);
        if (press) {
            options.alertButtons.push_back(*press);
        }
        return press.has_value();
    }
    if (option == "--drag") {
        auto drag = parseDrag(value);
        if (drag) {
            options.drags.push_back(*drag);
        }
        return drag.has_value();
    }
    if (option == "--type") {
        auto typing = parseTyping(value);
        if (typing) {
            options.typing.push_back(*typing);
        }
        return typing.has_value();
    }
    if (option == "--key") {
        auto key = parseKeyPress(value);
        if (key) {
            options.keys.push_back(*key);
        }
        return key.has_value();
    }
    if (option == "--events") {
        // Stored before the check, but an empty value still fails the whole parse.
        options.eventsFile = std::string(value);
        return !value.empty();
    }
    if (option == "--ad-consent") {
        // Any text, even an empty one, is accepted as a consent string.
        options.adConsent = std::string(value);
        return true;
    }
    // Reached for --location, the one valued option in kOptions without a branch above.
    options.location = parseLocation(value);
    return options.location.has_value();
}

bool takesValue(const std::string& option) {
    const OptionHelp* known = findOption(option);
    // Unknown names and flags both give false; parseCommandLine has already handled help, version
    // and the flags before it asks.
    return known && !known->value.empty();
}

CommandLineResult request(CommandLineResult::Request what) {
    // No options and no error; the request field is what tells help and version apart from a run.
    return {std::nullopt, "", what};
}

// `text` broken between words into lines of at most 80 columns, each after `indent` spaces.
std::string wrapped(std::string_view text, size_t indent) {
    constexpr size_t kWidth = 80;
    std::string lines, line;
    for (auto word : split(text, ' ')) {
        // Greedy wrap: a word starts a new line when the indent, the line so far, a space and the
        // word would pass 80 columns. A single word wider than that still gets a line of its own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            lines += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    // The last, partly filled line is always added, so the result ends with a newline even for an
    // empty text.
    return lines + std::string(indent, ' ') + line + "\n";
}

// "  --run-for SECONDS\n      stop after ...\n"
std::string helpEntry(std::string_view name, std::string_view value, std::string_view meaning) {
    std::string entry = "  " + std::string(name);
    if (!value.empty()) {
        entry += " " + std::string(value);
    }
    // Name and value form share the first line; the meaning follows, indented by 6.
    return entry + "\n" + wrapped(meaning, 6);
}

// Reads a privacy switch into `options`; false when `option` is none.
bool readPrivacySwitch(const std::string& option, CommandLineOptions& options) {
    if (option == "--limit-ad-tracking") {
        options.limitAdTracking = true;
        return true;
    }
    if (option == "--child-directed") {
        options.childDirected = true;
        return true;
    }
    return false;
}

}  // namespace

bool CommandLineOptions::scripted() const {
    // The host and privacy options are left out, so choosing only them keeps a run unscripted.
    return runForSeconds || scale || !screenshots.empty() || !taps.empty() ||
           !alertButtons.empty() || !drags.empty() || !typing.empty() || !keys.empty() ||
           location || eventsFile;
}

std::span<const OptionHelp> commandLineOptions() {
    return kOptions;
}

std::span<const EnvironmentVariableHelp> environmentVariables() {
    return kEnvironment;
}

std::string helpText() {
    std::string text = std::string(kUsage) + "\n" + kDescription + "\nOptions:\n";
    // The same kOptions table that takesValue reads, in the same order.
    for (const auto& option : kOptions) {
        text += helpEntry(option.name, option.value, option.meaning);
    }
    text += "\nEnvironment:\n";
    for (const auto& variable : kEnvironment) {
        text += helpEntry(variable.name, "", variable.meaning);
    }
    return text +
           "\nExit status: 0 after a run, 1 when a file could not be written,\n"
           "2 on bad arguments.\n";
}

std::string versionText() {
    return "torvane " + std::string(kit::kBundleVersion) + "\n";
}

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Help and version return at once, dropping any options parsed so far; an error in an
        // earlier argument is reported instead, because it returns first.
        if (option == "--help" || option == "-h") {
            return request(CommandLineResult::Request::Help);
        }
        if (option == "--version") {
            return request(CommandLineResult::Request::Version);
        }
        if (auto host = shorthandHost(option)) {
            if (auto error = chooseHost(*host, options)) {
                return failure(*error);
            }
            continue;
        }
        if (readPrivacySwitch(option, options)) {
            continue;
        }
        // Every flag has been handled above, so only options whose kOptions entry names a value
        // form go on from here.
        if (!takesValue(option)) {
            return failure("unknown option '" + option + "'");
        }
        if (i + 1 == arguments.size()) {
            return failure(option + " needs a value");
        }
        // The next argument is taken as the value whatever it looks like, so "--run-for --help"
        // reports an invalid value rather than showing help.
        const std::string& value = arguments[++i];
        if (option == "--host") {
            if (auto error = chooseHost(value, options)) {
                return failure(*error);
            }
            continue;
        }
        if (!readOptionValue(option, value, options)) {
            return failure("invalid value '" + value + "' for " + option);
        }
    }
    // An empty error string and the default Request::Run mark success.
    return {options, ""};
}

}  // namespace torvane
