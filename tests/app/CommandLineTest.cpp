/*
 * Checks parseCommandLine, which turns an argument list into a result holding run options, an
 * error message, or a Help or Version request. It also checks the option table commandLineOptions,
 * helpText and environmentVariables that describe that parser. Most tests feed literal argument
 * vectors and compare the parsed fields, the host chosen, the scripted() answer and which request
 * wins. The last two tests tie the table to the parser and to the documentation: every table entry
 * must parse with a sample value, and the help text, manual page and README must all name every
 * option and variable.
 */
#include "Classes/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace torvane {

namespace {

// --type splits only at its first colon, so "2:pizza: near me" gives 2 seconds and the text
// "pizza: near me"; --ad-consent's value is kept as given, space and ampersand included.
TEST(CommandLineTest, AcceptsEveryOption) {
    auto result = parseCommandLine({"--headless",
                                    "--run-for",
                                    "3",
                                    "--scale",
                                    "2",
                                    "--screenshot-at",
                                    "2:out.png",
                                    "--screenshot-at",
                                    "2.5:dir/b.png",
                                    "--tap",
                                    "1.5:160,400",
                                    "--alert-button",
                                    "2.25:1",
                                    "--drag",
                                    "2:300,400:20,410:0.5",
                                    "--type",
                                    "2:pizza: near me",
                                    "--key",
                                    "3:Return",
                                    "--location",
                                    "48.85,2.35,65",
                                    "--events",
                                    "run/events.jsonl",
                                    "--limit-ad-tracking",
                                    "--ad-consent",
                                    "CP a&b",
                                    "--child-directed"});
    // On failure the parser's own error text is printed, which names the option it refused.
    ASSERT_TRUE(result.options) << result.error;
    const auto& options = *result.options;
    EXPECT_EQ(options.host, "headless");
    EXPECT_EQ(options.runForSeconds, 3.0);
    EXPECT_EQ(options.scale, 2.0);
    // Repeated --screenshot-at entries accumulate in argument order, so index 1 is
    // "2.5:dir/b.png", and the file keeps its folder part.
    ASSERT_EQ(options.screenshots.size(), 2u);
    EXPECT_EQ(options.screenshots[1].atSeconds, 2.5);
    EXPECT_EQ(options.screenshots[1].file, "dir/b.png");
    ASSERT_EQ(options.taps.size(), 1u);
    EXPECT_EQ(options.taps[0].x, 160.0);
    EXPECT_EQ(options.taps[0].y, 400.0);
    ASSERT_EQ(options.typing.size(), 1u);
    EXPECT_EQ(options.typing[0].atSeconds, 2.0);
    EXPECT_EQ(options.typing[0].text, "pizza: near me");
    ASSERT_EQ(options.keys.size(), 1u);
    // "Return" becomes a chord of that key with no modifier; the lowercase "return" is refused in
    // RejectsBadArguments.
    EXPECT_EQ(options.keys[0].chord, kit::KeyChord{kit::KeyName::Return});
    ASSERT_EQ(options.alertButtons.size(), 1u);
    EXPECT_EQ(options.alertButtons[0].atSeconds, 2.25);
    EXPECT_EQ(options.alertButtons[0].index, 1);
    ASSERT_EQ(options.drags.size(), 1u);
    EXPECT_EQ(options.drags[0].atSeconds, 2.0);
    EXPECT_EQ(options.drags[0].fromX, 300.0);
    EXPECT_EQ(options.drags[0].fromY, 400.0);
    EXPECT_EQ(options.drags[0].toX, 20.0);
    EXPECT_EQ(options.drags[0].toY, 410.0);
    EXPECT_EQ(options.drags[0].duration, 0.5);
    // The third number of --location is the accuracy, here 65; it may be left out, as "1,2"
    // elsewhere shows.
    ASSERT_TRUE(options.location);
    EXPECT_EQ(options.location->accuracy, 65.0);
    EXPECT_EQ(options.eventsFile, "run/events.jsonl");
    EXPECT_TRUE(options.limitAdTracking);
    EXPECT_EQ(options.adConsent, "CP a&b");
    EXPECT_TRUE(options.childDirected);
}

// With no privacy option, limitAdTracking and childDirected stay false and adConsent stays an
// empty optional rather than an empty string.
TEST(CommandLineTest, PrivacyChoicesAreUnmadeUnlessGiven) {
    auto result = parseCommandLine({"--headless"});
    ASSERT_TRUE(result.options);
    EXPECT_FALSE(result.options->limitAdTracking);
    EXPECT_FALSE(result.options->adConsent);
    EXPECT_FALSE(result.options->childDirected);
}

TEST(CommandLineTest, RejectsBadArguments) {
    // Each case must give no options and a non-empty error. They cover a missing value, a value of
    // the wrong form, --scale values 0, 0.5 and 5 (while 1.5 and 2 pass elsewhere), latitude 91, a
    // negative accuracy, a value after a flag, and two different hosts.
    static const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"--run-for"},
        {"--run-for", "soon"},
        {"--run-for", "-1"},
        {"--scale"},
        {"--scale", "0"},
        {"--scale", "0.5"},
        {"--scale", "5"},
        {"--scale", "two"},
        {"--scale", "nan"},
        {"--screenshot-at", "2"},
        {"--screenshot-at", "2:"},
        {"--screenshot-at", "x:out.png"},
        {"--tap", "1:160"},
        {"--tap", "1:160,400,3"},
        {"--tap", "160,400"},
        {"--type", "2:"},
        {"--type", "pizza"},
        {"--key", "1:Hyper+Tab"},
        {"--key", "1:Ctrl+"},
        {"--key", "1:return"},
        {"--key", "Return"},
        {"--alert-button", "1"},
        {"--alert-button", "1:"},
        {"--alert-button", "1:-1"},
        {"--alert-button", "1:one"},
        {"--alert-button", "x:0"},
        {"--drag", "1:0,0:10,10"},
        {"--drag", "1:0,0:10:0.5"},
        {"--drag", "1:0,0:10,10:-1"},
        {"--drag", "x:0,0:10,10:1"},
        {"--location", "48.85"},
        {"--location", "91,0"},
        {"--location", "1,2,-5"},
        {"--events"},
        {"--events", ""},
        {"--ad-consent"},
        {"--limit-ad-tracking", "1"},
        {"--headless", "--desktop"},
        {"--host"},
        {"--host", ""},
        {"--desktop", "--host", "headless"},
        {"--host", "x", "--host", "y"},
    };
    for (const auto& arguments : cases) {
        // Only the last argument labels a failure, and some cases share it, such as "--run-for"
        // alone and "--scale" alone.
        SCOPED_TRACE(arguments.back());
        auto result = parseCommandLine(arguments);
        EXPECT_FALSE(result.options);
        EXPECT_FALSE(result.error.empty());
    }
}

// No host option leaves host unset; --desktop and --headless act as --host with that name, and
// naming the same host twice is accepted, since only differing names conflict.
TEST(CommandLineTest, HostOptionsNameOneHost) {
    static const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> host;
    } cases[] = {
        {{}, std::nullopt},
        {{"--desktop"}, "desktop"},
        {{"--headless"}, "headless"},
        {{"--host", "headless"}, "headless"},
        // Any name: whether this build has it is the host table's question.
        {{"--host", "x"}, "x"},
        {{"--desktop", "--host", "desktop"}, "desktop"},
        {{"--headless", "--headless"}, "headless"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        auto result = parseCommandLine(test.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->host, test.host);
    }
}

// The first request ends parsing, so the "--bogus" after "--version" is never reached and no error
// is set.
TEST(CommandLineTest, HelpAndVersionAreRequestsNotErrors) {
    using Request = CommandLineResult::Request;
    static const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{"--help"}, Request::Help},
        {{"-h"}, Request::Help},
        {{"--version"}, Request::Version},
        // The first request wins, whatever follows.
        {{"--headless", "--version", "--bogus"}, Request::Version},
        {{"--help", "--version"}, Request::Help},
        {{"--run-for", "1"}, Request::Run},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        auto result = parseCommandLine(test.arguments);
        EXPECT_EQ(result.request, test.request);
        // Options exist only for a Run request; Help and Version carry neither options nor an
        // error.
        EXPECT_EQ(result.options.has_value(), test.request == Request::Run);
        EXPECT_TRUE(result.error.empty());
    }
}

// Only options that drive the run make it separate from an instance already running.
TEST(CommandLineTest, ScriptingOptionsKeepARunSeparate) {
    // Choosing a host alone leaves scripted() false; every other option shown makes it true,
    // including --events next to --desktop.
    static const struct {
        std::vector<std::string> arguments;
        bool scripted;
    } cases[] = {
        {{}, false},
        {{"--desktop"}, false},
        {{"--host", "headless"}, false},
        {{"--run-for", "3"}, true},
        {{"--scale", "2"}, true},
        {{"--screenshot-at", "1:a.png"}, true},
        {{"--tap", "1:1,2"}, true},
        {{"--drag", "1:0,0:1,1:1"}, true},
        {{"--alert-button", "1:0"}, true},
        {{"--type", "1:a"}, true},
        {{"--key", "1:Escape"}, true},
        {{"--location", "1,2"}, true},
        {{"--desktop", "--events", "e.jsonl"}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        auto result = parseCommandLine(test.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->scripted(), test.scripted);
    }
}

// Every option of the table is taken by the parser (a flag alone, a value option with a value
// in the form it names), and nothing else is.
TEST(CommandLineTest, TheOptionTableIsWhatTheParserTakes) {
    // Keys are the placeholders the table shows in an option's value column, each mapped to a
    // sample the parser takes; a new placeholder fails the assertion below until a sample is added
    // here.
    static const std::map<std::string_view, std::string> kValues = {
        {"NAME", "headless"},
        {"SECONDS", "1"},
        {"N", "1.5"},
        {"SECONDS:FILE", "1:a.png"},
        {"SECONDS:X,Y", "1:2,3"},
        {"SECONDS:X1,Y1:X2,Y2:DURATION", "1:0,0:5,5:1"},
        {"SECONDS:INDEX", "1:0"},
        {"SECONDS:TEXT", "1:abc"},
        {"SECONDS:KEY", "1:Return"},
        {"LAT,LON[,ACCURACY]", "1,2"},
        {"FILE", "e.jsonl"},
        {"STRING", "consent"},
    };
    for (const auto& option : commandLineOptions()) {
        SCOPED_TRACE(option.name);
        EXPECT_FALSE(option.meaning.empty());
        std::vector<std::string> arguments = {std::string(option.name)};
        if (!option.value.empty()) {
            ASSERT_TRUE(kValues.contains(option.value)) << option.value;
            arguments.push_back(kValues.at(option.value));
            // The option given alone, without its value, must be refused.
            EXPECT_FALSE(parseCommandLine({arguments[0]}).options) << "needs its value";
        }
        auto result = parseCommandLine(arguments);
        // Only the error is checked, so table entries that yield a Help or Version request rather
        // than options still pass.
        EXPECT_TRUE(result.error.empty()) << result.error;
    }
}

// True when `text` holds `name` as a whole word ("--host" is not in "--hosts").
bool namesWord(const std::string& text, std::string_view name) {
    // The name goes into the pattern as it is; the bordering class holds hyphen, letters and
    // underscore, so "--host" is not found in "--hosts" or "---host", while a digit after the name
    // still counts as a border.
    return std::regex_search(text,
                             std::regex("(^|[^-A-Za-z_])" + std::string(name) + "($|[^-A-Za-z_])"));
}

std::string readSourceFile(const std::string& path) {
    // The path is taken from the source tree; a file that cannot be read yields an empty string,
    // which the caller's assertions catch.
    std::ifstream in(std::string(VELMO_SOURCE_DIR) + "/" + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --help, the manual page and README name every option and environment variable.
TEST(CommandLineTest, HelpManualPageAndReadmeNameEveryOptionAndVariable) {
    std::string help = helpText();
    // The manual page's "\-" is a plain hyphen to a reader.
    std::string manual =
        std::regex_replace(readSourceFile("data/torvane.1"), std::regex(R"(\\-)"), "-");
    std::string readme = readSourceFile("README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    for (const auto& option : commandLineOptions()) {
        SCOPED_TRACE(option.name);
        std::string name(option.name);
        // Two spaces before the name find it as an indented help entry; only the first 20
        // characters of the meaning are sought, so the rest may wrap onto later lines.
        EXPECT_NE(help.find("  " + name), std::string::npos);
        EXPECT_NE(help.find(std::string(option.meaning.substr(0, 20))), std::string::npos);
        EXPECT_TRUE(namesWord(manual, name));
        // README must list each option as a table cell that starts with the name in backticks.
        EXPECT_NE(readme.find("| `" + name), std::string::npos);
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Every line of the help text fits in 80 columns.
        EXPECT_LE(line.size(), 80u) << line;
    }
    for (const auto& variable : environmentVariables()) {
        SCOPED_TRACE(variable.name);
        std::string name(variable.name);
        // Each variable must sit at the end of an indented help line of its own.
        EXPECT_NE(help.find("  " + name + "\n"), std::string::npos);
        EXPECT_TRUE(namesWord(manual, name));
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos);
    }
}

}  // namespace

}  // namespace torvane
