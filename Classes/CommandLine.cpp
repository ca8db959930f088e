#include "Classes/CommandLine.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace torvane {

const char* const kUsage =
    "usage: torvane [--host NAME | --desktop | --headless] [--run-for SECONDS]\n"
    "               [--screenshot-at SECONDS:FILE]... [--tap SECONDS:X,Y]...\n"
    "               [--drag SECONDS:X1,Y1:X2,Y2:DURATION]... [--alert-button SECONDS:INDEX]...\n"
    "               [--type SECONDS:TEXT]... [--key SECONDS:[MODIFIER+]KEY]...\n"
    "               [--location LAT,LON[,ACCURACY]] [--events FILE]\n";

namespace {

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseSeconds(std::string_view text) {
    auto value = parseNumber(text);
    return value && *value >= 0 ? value : std::nullopt;
}

// Splits "a<separator>b<separator>c" into its fields.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1) {
        fields.push_back(text.substr(start, at - start));
    }
    fields.push_back(text.substr(start));
    return fields;
}

// "SECONDS:TEXT" with a text that is not empty (and may hold colons).
std::optional<std::pair<double, std::string_view>> parseTimedText(std::string_view text) {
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
    auto accuracy = fields.size() == 3 ? parseNumber(fields[2]) : std::optional<double>(0.0);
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
    if (options.host && *options.host != name) {
        return "two hosts given: " + *options.host + " and " + std::string(name);
    }
    options.host = std::string(name);
    return std::nullopt;
}

// Reads the value of `option` into `options`; false when it is not valid.
bool readOptionValue(const std::string& option, std::string_view value,
                     CommandLineOptions& options) {
    if (option == "--run-for") {
        options.runForSeconds = parseSeconds(value);
        return options.runForSeconds.has_value();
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
        options.eventsFile = std::string(value);
        return !value.empty();
    }
    options.location = parseLocation(value);
    return options.location.has_value();
}

bool takesValue(const std::string& option) {
    return option == "--host" || option == "--run-for" || option == "--screenshot-at" ||
           option == "--tap" || option == "--alert-button" || option == "--drag" ||
           option == "--type" || option == "--key" || option == "--location" ||
           option == "--events";
}

}  // namespace

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            return {std::nullopt, "", true};
        }
        if (auto host = shorthandHost(option)) {
            if (auto error = chooseHost(*host, options)) {
                return failure(*error);
            }
            continue;
        }
        if (!takesValue(option)) {
            return failure("unknown option '" + option + "'");
        }
        if (i + 1 == arguments.size()) {
            return failure(option + " needs a value");
        }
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
    return {options, ""};
}

}  // namespace torvane
