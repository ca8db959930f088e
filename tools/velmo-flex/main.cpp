// velmo-flex: a previewer for flex ad markup, for ad authors; no server or application needed.
//   check FILE              prints what the builder reports about the markup, one line each
//   render FILE --at T,...  draws the ad at those moments (seconds) into one PNG strip
//   tap FILE --at T:X,Y     prints the click data a tap at (X, Y) at moment T sends
// FILE holds a markup, or an ad response with one under "markup". Assets come from --assets DIR
// (by the file name of their URL) or from their URLs. Exit status: 0 done, 1 the ad fails to
// build (or a tap makes no click), 2 usage error.

#include <cairo.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/CJSONDeserializer.h"
#include "kit/core/FileManager.h"
#include "tools/velmo-flex/FlexPreview.h"
#include "tools/velmo-flex/PrettyJSON.h"

namespace velmo::flex_preview {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr double kMaxScale = 8;
constexpr size_t kMaxFrames = 64;

constexpr const char* kUsage =
    "usage: velmo-flex check FILE [--assets DIR]\n"
    "       velmo-flex render FILE --at T[,T...] -o PNG [--assets DIR] [--scale N]\n"
    "       velmo-flex tap FILE --at T:X,Y [--assets DIR]\n"
    "FILE holds flex markup, or an ad response with one under \"markup\". Assets come from DIR\n"
    "(by the file name of their URL), else from their URLs. Moments T are seconds after the\n"
    "ad's first draw, on a virtual clock; X, Y are banner points (320 x 48).\n";

struct Arguments {
    std::string command;
    std::string file;
    std::string assets;
    std::string at;
    std::string output;
    double scale = 1;
};

std::optional<double> number(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos) {
            return fields;
        }
        start = at + 1;
    }
}

// The value an option takes into `arguments`; false when the option is unknown.
bool takeOption(std::string_view option, std::string value, Arguments& arguments) {
    if (option == "--assets") {
        arguments.assets = std::move(value);
    } else if (option == "--at") {
        arguments.at = std::move(value);
    } else if (option == "-o") {
        arguments.output = std::move(value);
    } else if (option == "--scale") {
        auto scale = number(value);
        arguments.scale = scale && *scale > 0 && *scale <= kMaxScale ? *scale : 0;
    } else {
        return false;
    }
    return true;
}

std::optional<Arguments> parse(int argc, char** argv) {
    if (argc < 3) {
        return std::nullopt;
    }
    Arguments arguments{.command = argv[1], .file = argv[2]};
    for (int index = 3; index < argc; index += 2) {
        if (index + 1 == argc || !takeOption(argv[index], argv[index + 1], arguments)) {
            return std::nullopt;
        }
    }
    bool known =
        arguments.command == "check" ||
        (arguments.command == "render" && !arguments.at.empty() && !arguments.output.empty()) ||
        (arguments.command == "tap" && !arguments.at.empty());
    if (!known || arguments.scale <= 0 || (arguments.command == "check" && !arguments.at.empty())) {
        return std::nullopt;
    }
    return arguments;
}

// Increasing moments, at least one, none negative.
std::optional<std::vector<double>> moments(std::string_view text) {
    std::vector<double> values;
    for (auto field : split(text, ',')) {
        auto value = number(field);
        if (!value || *value < 0 || (!values.empty() && *value < values.back())) {
            return std::nullopt;
        }
        values.push_back(*value);
    }
    return values.size() <= kMaxFrames ? std::optional(values) : std::nullopt;
}

struct TapAt {
    double moment;
    kit::Point point;
};

std::optional<TapAt> tapAt(std::string_view text) {
    auto parts = split(text, ':');
    auto point = parts.size() == 2 ? split(parts[1], ',') : std::vector<std::string_view>{};
    if (point.size() != 2) {
        return std::nullopt;
    }
    auto moment = number(parts[0]), x = number(point[0]), y = number(point[1]);
    if (!moment || *moment < 0 || !x || !y) {
        return std::nullopt;
    }
    return TapAt{*moment, {*x, *y}};
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "velmo-flex: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

std::string describe(const kit::Error& error) {
    return error.domain + " " + std::to_string(error.code) +
           (error.description ? ": " + *error.description : "");
}

// Builds the ad of the file; prints the builder's reports when `report` is set, and the reason
// when it fails.
std::shared_ptr<FlexPreview> build(const Arguments& arguments, const kit::Value& document,
                                   bool report) {
    auto preview = FlexPreview::create(arguments.assets);
    bool built = preview->build(FlexPreview::markupOf(document));
    if (report) {
        for (const auto& line : preview->diagnostics()) {
            std::printf("%s: %s\n", arguments.file.c_str(), line.c_str());
        }
    }
    if (!built) {
        std::printf("%s: the ad fails: %s\n", arguments.file.c_str(),
                    describe(*preview->failure()).c_str());
        return nullptr;
    }
    return preview;
}

int render(const Arguments& arguments, FlexPreview& preview) {
    auto times = moments(arguments.at);
    if (!times) {
        return usageError("--at needs increasing moments, such as 0,0.5,1,2");
    }
    auto strip = preview.renderStrip(*times, arguments.scale);
    if (cairo_surface_write_to_png(strip.get(), arguments.output.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "velmo-flex: cannot write %s\n", arguments.output.c_str());
        return kExitFailed;
    }
    return kExitDone;
}

int tap(const Arguments& arguments, FlexPreview& preview) {
    auto at = tapAt(arguments.at);
    if (!at) {
        return usageError("--at needs a moment and a point, such as 1.5:160,24");
    }
    auto data = preview.tap(at->moment, at->point);
    if (!data) {
        std::printf("no click: the tap is outside the touchable area or too early\n");
        return kExitFailed;
    }
    std::printf("%s\n", prettyJSON(*data).c_str());
    return kExitDone;
}

int run(const Arguments& arguments) {
    auto bytes = kit::FileManager::contentsAtPath(arguments.file);
    if (!bytes) {
        return usageError("cannot read " + arguments.file);
    }
    kit::Error error;
    auto document = velmo_json::CJSONDeserializer().deserializeAsDictionary(*bytes, &error);
    if (!document) {
        std::printf("%s: not a JSON object: %s\n", arguments.file.c_str(), describe(error).c_str());
        return kExitFailed;
    }
    auto preview = build(arguments, *document, arguments.command == "check");
    if (!preview) {
        return kExitFailed;
    }
    if (arguments.command == "render") {
        return render(arguments, *preview);
    }
    if (arguments.command == "tap") {
        return tap(arguments, *preview);
    }
    return kExitDone;
}

}  // namespace

}  // namespace velmo::flex_preview

int main(int argc, char** argv) {
    using namespace velmo::flex_preview;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    auto arguments = parse(argc, argv);
    if (!arguments) {
        return usageError("invalid arguments");
    }
    return run(*arguments);
}
