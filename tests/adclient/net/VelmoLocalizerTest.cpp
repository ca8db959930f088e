/*
 * Tests the shared localizer that fetches a per-language strings table from a loopback server and
 * caches it as a file, covering lookups, caching and retry rules, language and locale selection,
 * and file paths. SetUp clears the cache folder, installs one route that answers by language code,
 * starts the server, points the static content base at it and selects "de". Each test drives the
 * main run loop on a real clock and reads the cached file back to see what the localizer stored.
 * TearDown clears the content base, the user defaults and the localizer so that no test sees
 * another's state.
 */
#include <gtest/gtest.h>

#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/FileManager.h"
#include "kit/core/RunLoop.h"
#include "kit/core/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Spin.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

class VelmoLocalizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::RealClock>());
        // Each test starts with an empty cache folder, so any table present was written by the
        // localizer or by the test itself.
        TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
        // The single capture group is the language code, so one route serves every language the
        // tests select.
        server.server().Get(R"(/static/iphone/i18n/20090609/(.*)\.strings)",
                            [](const httplib::Request& request, httplib::Response& response) {
                                // "xx" is not there; "s503" answers 503, and so on.
                                std::string language = request.matches[1];
                                if (language == "xx") {
                                    response.status = 404;
                                    return;
                                }
                                // Any four-character code starting with 's' answers the status in
                                // its digits, e.g. "s410" answers 410; every other code gets the
                                // one-entry table.
                                if (language.size() == 4 && language[0] == 's') {
                                    response.status = std::stoi(language.substr(1));
                                    return;
                                }
                                response.set_content("\"Cancel\" = \"Abbrechen\";\n", "text/plain");
                            });
        server.start();
        VelmoAdNetwork::setStaticContentBase(server.base());
        setLanguages({"de"});
    }

    void TearDown() override {
        VelmoAdNetwork::setStaticContentBase("");
        kit::UserDefaults::standardUserDefaults().resetForTesting();
        localizer().resetForTesting();
    }

    static VelmoLocalizer& localizer() { return VelmoLocalizer::sharedLocalizer(); }

    // The localizer is reset after the list is written so that later calls in the test act on the
    // new list.
    static void setLanguages(std::vector<std::string> languages) {
        kit::UserDefaults::standardUserDefaults().setStringArray(std::move(languages),
                                                                 "AppleLanguages");
        localizer().resetForTesting();
    }

    // Runs the loop until the table file of `language` exists.
    void waitForTable(const std::string& language) {
        // Stops as soon as the file exists, or when the limit of 10 runs out; callers then assert
        // on the file itself.
        kit::RunLoop::main().runUntil([&] { return cachedTable(language).has_value(); }, 10);
    }

    std::optional<std::string> cachedTable(const std::string& language) {
        // Yields nullopt while no file exists, which is different from an existing empty file.
        return kit::FileManager::contentsAtPath(localizer().stringsPathForLanguage(language));
    }

    LoopbackServer server;
};

TEST_F(VelmoLocalizerTest, WithoutATableEveryKeyIsItself) {
    // No table file exists and nothing has been downloaded, so the lookup falls back to the key.
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(VelmoLocalizerTest, LooksUpTranslationsButNeverShowsAnEmptyOne) {
    // "Cancel" has an empty translation and must fall back to the key, "Ok" is translated, and a
    // key absent from the table falls back as well.
    kit::FileManager::createFileAtPath(localizer().stringsPathForLanguage("de"),
                                       "\"Cancel\" = \"\";\n\"Ok\" = \"Gut\";\n");
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Cancel");
    EXPECT_EQ(localizer().localizedStringForKey("Ok"), "Gut");
    EXPECT_EQ(localizer().localizedStringForKey("Whoops"), "Whoops");
}

TEST_F(VelmoLocalizerTest, MalformedTableReadsAsEmpty) {
    // The only entry lacks its closing semicolon, and the test expects the whole table to read as
    // empty, so "Ok" comes back untranslated.
    kit::FileManager::createFileAtPath(localizer().stringsPathForLanguage("de"),
                                       "\"Ok\" = \"Gut\"");
    EXPECT_EQ(localizer().localizedStringForKey("Ok"), "Ok");
}

TEST_F(VelmoLocalizerTest, DownloadsTheTableOnceAndKeepsItByteForByte) {
    localizer().downloadResourcesIfNecessary();
    waitForTable("de");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/static/iphone/i18n/20090609/de.strings");
    EXPECT_EQ(cachedTable("de"), "\"Cancel\" = \"Abbrechen\";\n");
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Abbrechen");

    // With the table now stored, a second call must not ask the server again; the short spin gives
    // any stray request time to arrive.
    localizer().downloadResourcesIfNecessary();
    spin(0.1);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(VelmoLocalizerTest, MissingLanguageLeavesAnEmptyMarkerAndIsNeverAskedAgain) {
    setLanguages({"xx"});
    localizer().downloadResourcesIfNecessary();
    waitForTable("xx");
    // A 404 stores an empty file, which counts as present, so the next call sends no request and
    // lookups return their keys.
    EXPECT_EQ(cachedTable("xx"), "");
    localizer().downloadResourcesIfNecessary();
    spin(0.1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(localizer().localizedStringForKey("Cancel"), "Cancel");
}

TEST_F(VelmoLocalizerTest, OnlyANotThereAnswerMarksTheLanguageMissing) {
    static const struct {
        const char* language;
        bool marked;
    } cases[] = {
        {"s404", true},  {"s410", true},  {"s400", false},
        {"s403", false}, {"s500", false}, {"s503", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        setLanguages({c.language});
        size_t before = server.requests().size();
        localizer().downloadResourcesIfNecessary();
        kit::RunLoop::main().runUntil([&] { return server.requests().size() > before; }, 10);
        // Waits past the request so that any file write has time to happen before the check.
        spin(0.2);
        // Only 404 and 410 leave a file; 400, 403, 500 and 503 write nothing, so the language is
        // asked for again later.
        EXPECT_EQ(cachedTable(c.language).has_value(), c.marked);
    }
}

TEST_F(VelmoLocalizerTest, AFailingDownloadNeverReplacesAStoredTable) {
    setLanguages({"s404"});
    localizer().downloadResourcesIfNecessary();
    // Another download stores the table while this one is still waiting for its 404.
    kit::FileManager::createFileAtPath(localizer().stringsPathForLanguage("s404"),
                                       "\"Ok\" = \"Gut\";\n");
    kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 10);
    spin(0.2);
    EXPECT_EQ(cachedTable("s404"), "\"Ok\" = \"Gut\";\n");
}

TEST_F(VelmoLocalizerTest, NetworkFailureWritesNothingAndTheNextCallTriesAgain) {
    // Nothing listens on this port, so the request fails at the connection rather than with an
    // HTTP status.
    auto closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    VelmoAdNetwork::setStaticContentBase(closed);
    localizer().downloadResourcesIfNecessary();
    spin(0.3);
    EXPECT_FALSE(cachedTable("de"));

    VelmoAdNetwork::setStaticContentBase(server.base());
    localizer().downloadResourcesIfNecessary();
    waitForTable("de");
    EXPECT_TRUE(cachedTable("de"));
}

TEST_F(VelmoLocalizerTest, PreferredLanguageAndItsRequestPath) {
    static const struct {
        std::vector<std::string> languages;
        const char* preferred;
        const char* path;
    } cases[] = {
        {{}, "en", "/static/iphone/i18n/20090609/en.strings"},
        {{"zh-Hans", "en"}, "zh-Hans", "/static/iphone/i18n/20090609/zh-Hans.strings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        setLanguages(c.languages);
        EXPECT_EQ(localizer().preferredLanguage(), c.preferred);
        EXPECT_EQ(localizer().stringsPathForLanguage(c.preferred),
                  VelmoLocalizer::cacheFolder() + "/" + c.preferred + ".strings");
        localizer().downloadResourcesIfNecessary();
        waitForTable(c.preferred);
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().path, c.path);
    }
}

TEST_F(VelmoLocalizerTest, CacheFolderAndLocale) {
    EXPECT_EQ(VelmoLocalizer::cacheFolder(),
              (TemporaryDocuments::folder() / "velmo/localization_cache/20090609").string());
    // A string value for the locale key is returned as given, while an array value under the same
    // key yields no locale.
    kit::UserDefaults::standardUserDefaults().setString("fr_CA", "AppleLocale");
    EXPECT_EQ(localizer().currentLocale(), "fr_CA");
    kit::UserDefaults::standardUserDefaults().setStringArray({"fr_CA"}, "AppleLocale");
    EXPECT_FALSE(localizer().currentLocale());
}

TEST_F(VelmoLocalizerTest, HostileLanguageStaysInTheCacheFolder) {
    // The file name must sit directly inside the cache folder: the path starts with the folder and
    // a slash and has no further slash after that.
    setLanguages({"../../escape"});
    auto path = localizer().stringsPathForLanguage(localizer().preferredLanguage());
    EXPECT_EQ(path.rfind(VelmoLocalizer::cacheFolder() + "/", 0), 0u);
    EXPECT_EQ(path.find('/', VelmoLocalizer::cacheFolder().size() + 1), std::string::npos);
}

}  // namespace

}  // namespace velmo
