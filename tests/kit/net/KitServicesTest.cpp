/*
 * Tests the platform services layer: URL parsing, escaping and scheme extraction, Unicode
 * white-space trimming, and languages and locale derived from environment text. It also covers
 * user defaults overrides, the strings-table parser, the documents folder, safe file names, atomic
 * file writes, device identity, and the location manager. Several tests share process-wide state.
 * ScopedEnvironment restores the variables it changes, file tests write under the temporary
 * documents folder, and location tests reset the main run loop to a ManualClock. Under that clock,
 * queued work runs only when advance is called.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "kit/core/Device.h"
#include "kit/core/FileManager.h"
#include "kit/core/PropertyList.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Text.h"
#include "kit/core/UserDefaults.h"
#include "kit/net/URL.h"
#include "kit/services/LocationManager.h"
#include "tests/support/TemporaryDocuments.h"

namespace {

// The bytes of a literal that may hold NUL bytes, without its terminator.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the terminator the literal adds, so keeping N − 1 bytes preserves any embedded NUL.
    // For example, bytes("a\0b") is three bytes, where std::string("a\0b") would stop after one.
    return std::string(text, N - 1);
}

// Text is accepted only if it parses whole. Spaces, quotes, angle brackets, raw non-ASCII bytes,
// the port 99999, a relative path, and a percent sign without two hex digits after it all fail.
TEST(URLTest, MakesURLsOnlyFromWellFormedText) {
    static const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"http://127.0.0.1:8080/ad_source.php?s=a&l=en", true},
        {"https://example.com", true},
        {"http://example.com/a%20b", true},
        {"http://[::1]:80/", true},
        {"", false},
        {"no scheme", false},
        {"http://example.com/a b", false},
        {"http://example.com/\"quoted\"", false},
        {"http://example.com/<tag>", false},
        {"http://example.com/caf\xC3\xA9", false},
        {"http://example.com:99999/", false},
        {"/relative/path", false},
        {"http://example.com/100%", false},
        {"http://example.com/a%y1", false},
        {"http://example.com/?q=%4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = kit::URL::URLWithString(c.text);
        EXPECT_EQ(url.has_value(), c.valid);
        if (url) {
            // Accepted text must come back from absoluteString unchanged, so parsing applies no
            // normalisation such as lower-casing or re-escaping.
            EXPECT_EQ(url->absoluteString(), c.text);
        }
    }
}

// resolve applies a relative reference: from the path /a/b, "../c" climbs out of a to give /c. The
// scheme, host and port are kept and the base's query is dropped.
TEST(URLTest, ExposesPartsAndResolvesRelativeReferences) {
    auto url = kit::URL::URLWithString("http://host:81/a/b?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "host");
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), "x=1");
    auto resolved = url->resolve("../c");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteString(), "http://host:81/c");
}

// The two escaping rules differ only in the reserved delimiters. addingPercentEscapes keeps ; / ?
// : @ & = + $ , #, while addingQueryComponentEscapes also escapes &, =, + and #. Both escape
// space, quotes, percent, angle brackets, backslash, caret, backtick, braces, bar, brackets,
// control characters and DEL, and they escape each UTF-8 byte separately. removingPercentEscapes
// must turn the query form back into the exact input.
TEST(URLTest, EscapesByTheTwoRules) {
    static const struct {
        const char* text;
        const char* url;
        const char* queryComponent;
    } cases[] = {
        {"zh-Hans", "zh-Hans", "zh-Hans"},
        {"a b\"%<>", "a%20b%22%25%3C%3E", "a%20b%22%25%3C%3E"},
        {";/?:@&=+$,#", ";/?:@&=+$,#", ";/?:@%26%3D%2B$,%23"},
        {"-_.!~*'()", "-_.!~*'()", "-_.!~*'()"},
        {"\\^`{|}[]", "%5C%5E%60%7B%7C%7D%5B%5D", "%5C%5E%60%7B%7C%7D%5B%5D"},
        {"\n\x7F", "%0A%7F", "%0A%7F"},
        {"caf\xC3\xA9", "caf%C3%A9", "caf%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::addingPercentEscapes(c.text), c.url);
        EXPECT_EQ(kit::addingQueryComponentEscapes(c.text), c.queryComponent);
        EXPECT_EQ(kit::removingPercentEscapes(c.queryComponent), c.text);
    }
}

// The scheme is the text before the first colon, lower-cased. It is returned only if it is
// non-empty, starts with a letter and contains no character such as a space; otherwise the result
// is the empty string.
TEST(URLTest, SchemeOfAnyURLTextInLowerCase) {
    static const struct {
        const char* text;
        const char* scheme;
    } cases[] = {
        {"HTTPS://example.test/", "https"},
        {"tel:5551234", "tel"},
        {"itms-apps://x", "itms-apps"},
        {"javascript:alert(1)", "javascript"},
        {"no scheme", ""},
        {":empty", ""},
        {"1http://x", ""},
        {"ht tp://x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::schemeOfURLText(c.text), c.scheme);
    }
}

// Every percent sign must be followed by two hex digits. A lone %, a single digit, or a non-hex
// digit gives no result instead of passing through.
TEST(URLTest, RejectsMalformedEscapes) {
    for (const char* text : {"%", "%4", "%G0", "abc%2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kit::removingPercentEscapes(text));
    }
}

// Trimming removes white space at both ends, including no-break, next-line, line and paragraph
// separators and the Unicode space characters. Inner white space stays, as do characters that are
// not white space, such as a zero-width space at the start.
TEST(URLTest, TrimsASCIIAndUnicodeWhiteSpaceFromBothEnds) {
    static const struct {
        const char* name;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"ASCII", " \t\v\fhttp://a/\r\n", "http://a/"},
        {"no-break space", "\u00A0http://a/\u00A0", "http://a/"},
        {"next line", "http://a/\u0085", "http://a/"},
        {"ogham, en quad, hair space", "\u1680\u2000http://a/\u200A", "http://a/"},
        {"line and paragraph separators", "\u2028http://a/\u2029\n", "http://a/"},
        {"narrow, math and ideographic spaces", "\u202F\u205Fhttp://a/\u3000", "http://a/"},
        {"inner spaces stay", "\u3000http://a/ b\u00A0c ", "http://a/ b\u00A0c"},
        {"other characters stay", "\u200Bhttp://a/\u00E9\u2030", "\u200Bhttp://a/\u00E9\u2030"},
        {"all blank", " \u2028\u00A0\r\n", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::trimmingUnicodeWhitespace(c.text), c.trimmed);
    }
}

// Languages come from the colon-separated list when it holds any entry, and its empty entries are
// skipped. Only when it has none does the locale's language supply the single entry. Regions map
// to script forms, CN to zh-Hans and TW or HK to zh-Hant, a bare zh gives zh-Hans, and repeats
// collapse, so "fr:de_DE:fr_CA" gives fr, de. The locale identifier drops encoding and modifier.
// C, POSIX, empty and path-like values fall back to en_US.
TEST(UserDefaultsTest, DerivesLanguagesAndLocaleFromTheEnvironment) {
    static const struct {
        const char* languageList;
        const char* locale;
        std::vector<std::string> languages;
        const char* localeIdentifier;
    } cases[] = {
        {"", "en_US.UTF-8", {"en"}, "en_US"},
        {"", "de_DE.UTF-8@euro", {"de"}, "de_DE"},
        {"fr:de_DE:fr_CA", "de_DE.UTF-8", {"fr", "de"}, "de_DE"},
        {"", "C", {"en"}, "en_US"},
        {"", "POSIX", {"en"}, "en_US"},
        {"", "", {"en"}, "en_US"},
        {"", "zh_CN.UTF-8", {"zh-Hans"}, "zh_CN"},
        {"", "zh_TW.UTF-8", {"zh-Hant"}, "zh_TW"},
        {"zh_HK:zh", "ja_JP", {"zh-Hant", "zh-Hans"}, "ja_JP"},
        {"::", "pt_BR.UTF-8", {"pt"}, "pt_BR"},
        {"", "../../x", {"en"}, "en_US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.languageList) + " | " + c.locale);
        EXPECT_EQ(kit::languagesFromLocale(c.languageList, c.locale), c.languages);
        EXPECT_EQ(kit::localeIdentifierFromLocale(c.locale), c.localeIdentifier);
    }
}

// A stored override hides the environment-derived value until it is removed. An empty array under
// the locale key makes stringForKey return nothing because the stored value is an array, not a
// string.
TEST(UserDefaultsTest, OverridesWinUntilRemoved) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    auto fromEnvironment = defaults.stringArrayForKey("AppleLanguages");
    ASSERT_TRUE(fromEnvironment);
    EXPECT_FALSE(fromEnvironment->empty());
    EXPECT_TRUE(defaults.stringForKey("AppleLocale"));

    defaults.setStringArray({"ja", "en"}, "AppleLanguages");
    defaults.setStringArray({}, "AppleLocale");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), (std::vector<std::string>{"ja", "en"}));
    EXPECT_FALSE(defaults.stringForKey("AppleLocale")) << "not a string";

    defaults.removeObjectForKey("AppleLanguages");
    EXPECT_EQ(defaults.stringArrayForKey("AppleLanguages"), fromEnvironment);
    // Removing the languages key restores only that key; the locale override stays until
    // resetForTesting clears it.
    defaults.resetForTesting();
    EXPECT_TRUE(defaults.stringForKey("AppleLocale"));
}

TEST(StringsTableTest, ReadsTheStringsFormat) {
    static const struct {
        const char* name;
        std::string text;
        std::optional<kit::StringsTable> table;
    } cases[] = {
        {"empty", "", kit::StringsTable{}},
        {"pairs and comments",
         "/* Buttons */\n\"Cancel\" = \"Abbrechen\";\n// line\n\"Ok\"=\"OK\" ;",
         kit::StringsTable{{"Cancel", "Abbrechen"}, {"Ok", "OK"}}},
        {"escapes", R"("Call %@?" = "Appeler \"%@\"\n\t\\ \u00e9\U00E8 \101";)",
         kit::StringsTable{{"Call %@?", "Appeler \"%@\"\n\t\\ \xC3\xA9\xC3\xA8 A"}}},
        {"surrogate pair", R"("a" = "\ud83d\ude00";)",
         kit::StringsTable{{"a", "\xF0\x9F\x98\x80"}}},
        {"braces, bare words and key only", "{ Ok = Okay; \"Add\"; }",
         kit::StringsTable{{"Ok", "Okay"}, {"Add", "Add"}}},
        {"later duplicate wins", "\"a\" = \"1\"; \"a\" = \"2\";", kit::StringsTable{{"a", "2"}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", kit::StringsTable{{"a", "b"}}},
        {"UTF-16 little endian", bytes("\xFF\xFE\"\0a\0\"\0=\0\"\0b\0\"\0;\0"),
         kit::StringsTable{{"a", "b"}}},
        {"UTF-16 big endian", bytes("\xFE\xFF\0\"\0a\0\"\0;"), kit::StringsTable{{"a", "a"}}},
        {"missing semicolon", "\"a\" = \"b\"", std::nullopt},
        {"unterminated string", "\"a\" = \"b;", std::nullopt},
        {"unterminated comment", "\"a\" = \"b\"; /* x", std::nullopt},
        {"nested dictionary", "\"a\" = { \"b\" = \"c\"; };", std::nullopt},
        {"array", "(\"a\")", std::nullopt},
        {"unclosed brace", "{ \"a\" = \"b\";", std::nullopt},
        {"bad unicode escape", R"("a" = "\u12g4";)", std::nullopt},
        {"odd UTF-16", bytes("\xFF\xFE\""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::propertyListFromStringsData(c.text), c.table);
    }
}

TEST(FileManagerTest, DocumentsFolderFollowsTheEnvironment) {
    // The test setup points the documents folder at the temporary folder, which is where every
    // file test below writes.
    EXPECT_EQ(kit::FileManager::documentsDirectory(), TemporaryDocuments::folder().string());
}

// Sets (or, for nullptr, unsets) environment variables for one scope.
class ScopedEnvironment {
  public:
    // Saves each variable's previous value, or nullopt if it was unset, before setting it; a
    // nullptr value unsets it.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> variables) {
        for (auto [name, value] : variables) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    }
    // Puts back every saved value, unsetting the names that were unset before the scope began.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Resolution order: an explicit documents variable first, made absolute against the current
// directory. Next comes an absolute data-home variable plus the application folder, then an
// absolute HOME plus .local/share and that folder. Last comes the account's home from the password
// database. A relative data home or HOME is ignored rather than resolved.
TEST(FileManagerTest, DocumentsFolderIsAlwaysAbsolute) {
    // getpwuid gives the account's home regardless of HOME, which is the fallback when HOME is
    // unset or relative.
    std::string userHome = ::getpwuid(::getuid())->pw_dir;
    std::string cwd = std::filesystem::current_path().string();
    static const struct {
        const char* name;
        const char* documents = nullptr;
        const char* dataHome = nullptr;
        const char* home = nullptr;
        std::string expected;
    } cases[] = {
        {.name = "explicit", .documents = "/srv/docs", .expected = "/srv/docs"},
        {.name = "explicit relative", .documents = "docs", .expected = cwd + "/docs"},
        {.name = "data home", .dataHome = "/data", .home = "/h", .expected = "/data/torvane"},
        {.name = "relative data home is ignored",
         .dataHome = "data",
         .home = "/h",
         .expected = "/h/.local/share/torvane"},
        {.name = "home", .home = "/h", .expected = "/h/.local/share/torvane"},
        {.name = "no home", .expected = userHome + "/.local/share/torvane"},
        {.name = "relative home", .home = "h", .expected = userHome + "/.local/share/torvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment{
            {"TORVANE_DOCUMENTS", c.documents}, {"XDG_DATA_HOME", c.dataHome}, {"HOME", c.home}};
        EXPECT_EQ(kit::FileManager::documentsDirectory(), c.expected);
    }
    EXPECT_EQ(kit::FileManager::appendingPathComponent("", "velmo/image_cache"), "")
        << "no documents folder gives no path, never one in the current directory";
}

// safeFileName percent-escapes '/', '%', NUL and a leading '.', so no result can name a parent
// folder, a hidden file or a path elsewhere. An empty name gives no file name at all.
TEST(FileManagerTest, SafeFileNamesStayInTheirFolder) {
    static const struct {
        std::string name;
        std::optional<std::string> fileName;
    } cases[] = {
        {"back_disable", "back_disable"},
        {"phone.png", "phone.png"},
        {"../x", "%2E.%2Fx"},
        {"..", "%2E."},
        {".hidden",
         "%2E"
         "hidden"},
        {"/etc/passwd", "%2Fetc%2Fpasswd"},
        {"100%", "100%25"},
        {bytes("a\0b"), "a%00b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::safeFileName(c.name), c.fileName);
    }
    // A 300-byte name is shortened to at most 255 bytes without any '/', and two different long
    // names must not shorten to the same result.
    auto longName = kit::safeFileName(std::string(300, 'a'));
    ASSERT_TRUE(longName);
    EXPECT_LE(longName->size(), 255u);
    EXPECT_EQ(longName->find('/'), std::string::npos);
    EXPECT_NE(kit::safeFileName(std::string(300, 'b')), longName);
}

TEST(FileManagerTest, NamesOfEveryAllowedLengthAreWrittenAtomically) {
    auto folder = kit::FileManager::appendingPathComponent(kit::FileManager::documentsDirectory(),
                                                           "long-names");
    ASSERT_TRUE(kit::FileManager::createDirectoryAtPath(folder, true));
    // The lengths run from 1 to well past 255, each through safeFileName. Every write must read
    // back, and the folder must end with exactly one entry per length, eight in all.
    for (size_t length : {1, 200, 248, 249, 254, 255, 256, 300}) {
        SCOPED_TRACE(length);
        auto name = kit::safeFileName(std::string(length, 'n'));
        ASSERT_TRUE(name);
        auto path = kit::FileManager::appendingPathComponent(folder, *name);
        EXPECT_TRUE(kit::FileManager::writeAtomically(path, "icon"));
        EXPECT_EQ(kit::FileManager::contentsAtPath(path), "icon");
    }
    size_t entries = std::distance(std::filesystem::directory_iterator(folder),
                                   std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 8u) << "no temporary file is left behind";
}

TEST(FileManagerTest, WritesReadsAndDatesFiles) {
    auto folder = kit::FileManager::appendingPathComponent(kit::FileManager::documentsDirectory(),
                                                           "files/nested");
    ASSERT_TRUE(kit::FileManager::createDirectoryAtPath(folder, true));
    auto path = kit::FileManager::appendingPathComponent(folder, "data");

    // Before any write the file does not exist, so both the read and the attributes fail.
    EXPECT_FALSE(kit::FileManager::contentsAtPath(path));
    EXPECT_FALSE(kit::FileManager::attributesOfItemAtPath(path));
    // Eleven bytes with an embedded NUL show that writes and reads are not cut short at a NUL.
    std::string content("binary\0data", 11);
    ASSERT_TRUE(kit::FileManager::writeAtomically(path, content));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), content);
    // createFileAtPath replaces the existing content, shrinking the file to 5 bytes, which the
    // attributes confirm below.
    ASSERT_TRUE(kit::FileManager::createFileAtPath(path, "short"));
    EXPECT_EQ(kit::FileManager::contentsAtPath(path), "short");

    // The modification time carries half a second and must read back within a millisecond.
    ASSERT_TRUE(kit::FileManager::setModificationDate(path, 1'000'000'000.5));
    auto attributes = kit::FileManager::attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    EXPECT_NEAR(attributes->modificationDate, 1'000'000'000.5, 1e-3);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_FALSE(kit::FileManager::contentsAtPath(folder)) << "a folder is not a file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left behind";
}

TEST(DeviceTest, DescribesThisMachine) {
    const auto& device = kit::Device::currentDevice();
    EXPECT_FALSE(device.systemName().empty());
    EXPECT_FALSE(device.machine().empty());
    // The version may hold only digits and dots.
    EXPECT_EQ(device.systemVersion().find_first_not_of("0123456789."), std::string::npos);
}

// The identifier must be 40 lowercase hex characters and the same for the same input. One changed
// digit must change it, the input must not appear inside it, and an empty machine id gives no
// identifier.
TEST(DeviceTest, UniqueIdentifierIsAStableDigestOfTheMachineId) {
    auto identifier = kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e32");
    ASSERT_TRUE(identifier);
    EXPECT_EQ(identifier->size(), 40u);
    EXPECT_EQ(identifier->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(identifier, kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e32"));
    EXPECT_NE(identifier, kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e33"));
    EXPECT_EQ(identifier->find("4c4c4544"), std::string::npos) << "the machine id is not sent";
    EXPECT_FALSE(kit::uniqueIdentifierForMachineId(""));
}

// Keeps every reported fix and error for the test to inspect afterwards.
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
        // Drops this delegate's reference to the very manager that is calling it, while the report
        // is still in progress.
        manager.reset();
    }
    void locationManagerDidFailWithError(kit::LocationManager&, const kit::Error&) override {
        manager.reset();
    }
    std::shared_ptr<kit::LocationManager> manager;
};

TEST(LocationManagerTest, SimulatedServiceReportsItsPositionOnTheNextTurn) {
    auto clock = std::make_shared<kit::ManualClock>();
    // With a manual clock, queued work runs only inside advance, and advance(0) runs whatever is
    // due at the current time.
    kit::RunLoop::main().resetForTesting(clock);
    // With no simulated location, location services report as disabled.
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
    // The fix is stamped with the manual clock's current time.
    EXPECT_EQ(delegate->fixes[0].timestamp, clock->secondsSince1970());

    // No advance follows, so the error must reach the delegate during this call, unlike fixes.
    kit::simulateLocationError(kit::kLocationErrorDenied);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, kit::kLocationErrorDenied);

    manager->stopUpdatingLocation();
    // This position is set after stopping, so the turn that follows must deliver nothing to the
    // delegate.
    kit::setSimulatedLocation(1, 2, 3);
    kit::RunLoop::main().advance(0);
    EXPECT_EQ(delegate->fixes.size(), 1u) << "a stopped manager hears nothing";
    kit::clearSimulatedLocation();
}

TEST(LocationManagerTest, DelegateMayReleaseTheManagerInsideAReport) {
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    kit::setSimulatedLocation(48.85, 2.35, 65);
    // Runs both report paths: a fix delivered on the next turn, and an error delivered inside
    // simulateLocationError.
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
        // After the turn, the callback must have dropped the delegate's reference in both paths.
        EXPECT_FALSE(delegate->manager);
    }
    kit::clearSimulatedLocation();
}

}  // namespace
