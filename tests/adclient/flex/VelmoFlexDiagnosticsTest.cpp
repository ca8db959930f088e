// What the flex builder reports about the markup it skips or caps: the exact lines, once each,
// bounded for hostile markup, and nothing at all for well-formed markup.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoFlexDiagnostics.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

using Lines = std::vector<std::string>;

// Builds ads from markup and captures the log lines the build writes.
class VelmoFlexDiagnosticsTest : public ::testing::Test {
  protected:
    // Every test starts on a fresh manual clock with reset publisher colours. TearDown resets the
    // colours again so later suites start clean.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        VelmoFlexAd::resetPublisherColorsForTesting();
    }
    void TearDown() override { VelmoFlexAd::resetPublisherColorsForTesting(); }

    // Builds `markup`, answering every asset fetch with `assetBytes`.
    std::shared_ptr<VelmoFlexAd> build(const kit::Value& markup, const std::string& assetBytes) {
        // Clears the recorded fetches so only the fetches made by this build are answered.
        fetcher.fetches.clear();
        auto ad = VelmoFlexAd::create(markup, recorder, publisher, kit::Rect::make(0, 0, 320, 48),
                                      fetcher.fetcher());
        // Loops over a copy of the list, so callbacks that change fetcher.fetches cannot disturb
        // the loop. Each succeeded callback is moved out and run once, all with the same bytes.
        for (auto fetch : std::vector(fetcher.fetches)) {
            std::move(fetch->succeeded).run(assetBytes);
        }
        return ad;
    }
    Lines linesOf(const std::string& markup, const std::string& assetBytes = "") {
        // The capture collects log lines only while it is alive, so it holds exactly what this
        // build logs.
        kit::LogCapture capture;
        build(json(markup), assetBytes);
        return capture.lines();
    }
    // `count` copies of `element`, comma-separated.
    static std::string repeated(const std::string& element, size_t count) {
        // For example, repeated("0", 3) gives "0,0,0", and a count of 0 gives an empty string.
        std::string elements;
        for (size_t i = 0; i < count; ++i) {
            // The separator is empty before the first element, so there is no leading comma.
            elements += (i ? "," : "") + element;
        }
        return elements;
    }

    std::shared_ptr<FlexRecorder> recorder = std::make_shared<FlexRecorder>();
    std::shared_ptr<ColorPublisher> publisher = std::make_shared<ColorPublisher>();
    ManualFetcher fetcher;
};

// Each problem is one line, with a path such as v[0].p[1].v[1] or v[1].a[3].kt giving where it
// sits. An asset referenced twice is reported at both elements, v[1] and v[3]. An asset table that
// is not a dictionary fails the whole ad, so the unknown "z" element after it is never reported.
// Quoted markup strings show a control character as "?" and are cut after 64 characters with "…".
TEST_F(VelmoFlexDiagnosticsTest, EverySkippedOrCappedPartIsReportedOnceWithWhereItSits) {
    static const struct {
        const char* name;
        const char* markup;
        Lines expected;
    } cases[] = {
        {"unknown element type",
         R"({"v": [{"t": "P"}, {"t": "P"}, {"t": "z"}]})",
         {R"(Velmo: flex v[2]: unknown element type "z", skipped)"}},
        {"elements without a type",
         R"({"v": [7, {"f": [0, 0, 1, 1]}, {"t": 5}]})",
         {"Velmo: flex v[0]: not a dictionary, skipped",
          "Velmo: flex v[1]: no element type, skipped",
          "Velmo: flex v[2]: no element type, skipped"}},
        {"no element array", R"({"v": {"t": "P"}})", {"Velmo: flex v: not an array, ignored"}},
        {"elements in pages",
         R"({"v": [{"t": "p", "p": [{}, {"v": [{"t": "P"}, {"t": "x"}]}, 4,
                                          {"v": 1}]}]})",
         {R"(Velmo: flex v[0].p[1].v[1]: unknown element type "x", skipped)",
          "Velmo: flex v[0].p[2]: not a dictionary, empty page",
          "Velmo: flex v[0].p[3].v: not an array, ignored"}},
        {"unknown presentation",
         R"({"v": [{"t": "p", "pr": "c"}, {"t": "p", "pr": 2}]})",
         {R"(Velmo: flex v[0].pr: unknown presentation "c", skipped)",
          "Velmo: flex v[1].pr: not a string, ignored"}},
        {"drawing budget",
         R"({"v": [{"t": "p", "p": [{"v": [{"t": "l", "f": [0, 0, 4096, 4096]},
                                       {"t": "P", "f": [0, 0, 9, 9]}, {"t": "bg", "f": [0, 0, 1, 1]}]}]}]})",
         {"Velmo: flex v[0].p[0].v[2]: over the drawing budget, skipped"}},
        {"frames out of range",
         R"({"v": [{"t": "P", "f": [0, 0, 1e30, 5]}]})",
         {"Velmo: flex v[0].f: frame out of range, clamped"}},
        {"document values",
         R"({"ta": [0, 0, 300, 40], "itid": [1], "ucat": {}, "v": []})",
         {"Velmo: flex ta: under 44 points, the container's bounds used",
          "Velmo: flex itid: not a number, default used",
          "Velmo: flex ucat: not a boolean, default used"}},
        {"element values",
         R"({"v": [{"t": "l", "f": [1, 2, 3], "x": 5, "fs": [1], "fn": 2,
                                      "fco": [1, 0], "nol": null, "bgc": "red", "ut": 3, "cav": 0}]})",
         {"Velmo: flex v[0].f: not a rectangle, default used",
          "Velmo: flex v[0].x: not a string, ignored",
          "Velmo: flex v[0].fs: not a number, default used",
          "Velmo: flex v[0].fn: not a string, ignored",
          "Velmo: flex v[0].fco: not a colour, default used",
          "Velmo: flex v[0].nol: not a number, default used",
          "Velmo: flex v[0].bgc: not a colour, default used",
          "Velmo: flex v[0].ut: not a string, ignored"}},
        {"animation entries",
         R"({"v": [{"t": "P"}, {"t": "P", "a": [{"t": "Q"}, 3, {"kp": "x"},
                                  {"t": "B", "vt": "F"}, {"t": "K", "kp": "x"}, {"t": "K", "kp": "x", "vt": "F"}]},
                                  {"t": "P", "a": {"t": "B"}}]})",
         {R"(Velmo: flex v[1].a[0]: unknown animation type "Q", skipped)",
          "Velmo: flex v[1].a[1]: not a dictionary, skipped",
          "Velmo: flex v[1].a[2]: no animation type, skipped",
          "Velmo: flex v[1].a[3]: no key path, skipped",
          "Velmo: flex v[1].a[4]: no value type, skipped",
          "Velmo: flex v[1].a[5]: no array of values, skipped",
          "Velmo: flex v[2].a: not an array, ignored"}},
        {"keyframe entries",
         R"({"v": [{"t": "P", "a": [
            {"t": "K", "kp": "x", "vt": "F", "vs": [0, 1], "kt": [0, 0.5, 1]},
            {"t": "K", "kp": "x", "vt": "F", "vs": [0, 1], "kt": [0.5, 1]},
            {"t": "K", "kp": "x", "vt": "F", "vs": [0, 1], "tfs": ["l", "i"]},
            {"t": "K", "kp": "x", "vt": "F", "vs": [0, 1], "tfs": [1]},
            {"t": "K", "kp": "x", "vt": "P", "vs": [[1, 2], 3], "tfs": ["zz"]}]}]})",
         {"Velmo: flex v[0].a[0].kt: not one key time per value, skipped",
          "Velmo: flex v[0].a[1].kt: not key times from 0 to 1, skipped",
          "Velmo: flex v[0].a[2].tfs: not one timing function between each two values, skipped",
          "Velmo: flex v[0].a[3].tfs: not an array of timing functions, skipped",
          "Velmo: flex v[0].a[4].vs[1]: not a point, default used",
          "Velmo: flex v[0].a[4].tfs[0]: not a timing function, default used"}},
        {"animation values",
         R"({"v": [{"t": "P", "ag": 5, "a": [
            {"t": "B", "kp": "x", "vt": "Z"}, {"t": "B", "kp": "x", "vt": "R", "fv": [1, 2]},
            {"t": "B", "kp": "x", "vt": "F", "tf": "zz", "fm": "q", "d": "long"}]},
            {"t": "P", "ag": {"rc": []}, "a": [{"t": "B", "kp": "x", "vt": "F"}]}]})",
         {"Velmo: flex v[0].ag: not a dictionary, ignored",
          R"(Velmo: flex v[0].a[0].vt: unknown value type "Z", values left out)",
          "Velmo: flex v[0].a[1].fv: not a rectangle, default used",
          "Velmo: flex v[0].a[2].tf: not a timing function, default used",
          "Velmo: flex v[0].a[2].fm: not a fill mode, default used",
          "Velmo: flex v[1].ag.rc: not a number, default used"}},
        {"assets",
         R"({"$": {"a": 5, "b": {"u": "http://x/b"}}, "v": [
            {"t": "i", "$": "a"}, {"t": "i", "$": "b"}, {"t": "i"}, {"t": "i", "$": "b"}]})",
         {"Velmo: flex $.a: no URL, skipped", R"(Velmo: flex v[0]: no asset "a", skipped)",
          R"(Velmo: flex v[1]: asset "b" is no image, skipped)",
          "Velmo: flex v[2]: no asset name, skipped",
          R"(Velmo: flex v[3]: asset "b" is no image, skipped)"}},
        {"an asset table that is no dictionary",
         R"({"$": [1], "v": [{"t": "z"}]})",
         {"Velmo: flex $: not a dictionary, ad failed"}},
        {"markup strings are quoted short and without control characters",
         R"({"v": [{"t": "a\nb"}, {"t": "0123456789012345678901234567890123456789012345678901234567890123456789"}]})",
         {R"(Velmo: flex v[0]: unknown element type "a?b", skipped)",
          R"(Velmo: flex v[1]: unknown element type "0123456789012345678901234567890123456789012345678901234567890123…", skipped)"}},
    };
    // Every fetch gets bytes that do not decode as an image, which makes asset "b" report "is no
    // image".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.markup, "not an image"), c.expected);
    }
}

// One line names the first position past the cap and how many items were skipped. In the pages
// case the scroller counts as element 1, so the limit of 2000 is reached at p[0].v[1999]. That
// element, page 1's two elements and the trailing v[1] make 4 skipped. Keyframes past the cap drop
// the whole animation ("exceeded"), and text past the cap is cut.
TEST_F(VelmoFlexDiagnosticsTest, ACapIsOneLineForAllItSkips) {
    static const struct {
        const char* name;
        std::string markup;
        Lines expected;
    } cases[] = {
        {"elements",
         R"({"v": [)" + repeated(R"({"t": "P"})", VelmoFlexAd::kMaxElements + 12) + "]}",
         {"Velmo: flex v[2000]: element limit 2000 reached, 12 elements skipped"}},
        {"elements in pages and after them",
         R"({"v": [{"t": "p", "p": [{"v": [)" +
             repeated(R"({"t": "P"})", VelmoFlexAd::kMaxElements) +
             R"(]}, {"v": [{"t": "P"}, {"t": "P"}]}]}, {"t": "P"}]})",
         {"Velmo: flex v[0].p[0].v[1999]: element limit 2000 reached, 4 elements skipped"}},
        {"animations",
         R"({"v": [{"t": "P", "a": [)" +
             repeated(R"({"t": "B", "kp": "x", "vt": "F"})",
                      VelmoFlexAd::kMaxAnimationsPerElement + 2) +
             "]}]}",
         {"Velmo: flex v[0].a[64]: animation limit 64 reached, 2 animations skipped"}},
        {"pages",
         R"({"v": [{"t": "p", "p": [)" + repeated("{}", VelmoFlexAd::kMaxPagesPerScroller + 3) +
             "]}]}",
         {"Velmo: flex v[0].p: page limit 100 reached, 3 pages skipped"}},
        {"keyframes",
         R"({"v": [{"t": "P", "a": [{"t": "K", "kp": "x", "vt": "F", "vs": [)" +
             repeated("0", VelmoFlexAd::kMaxKeyframes + 1) + "]}]}]}",
         {"Velmo: flex v[0].a[0].vs: keyframe limit 1000 exceeded, skipped"}},
        {"text",
         R"({"v": [{"t": "l", "x": ")" + std::string(VelmoFlexAd::kMaxTextBytes + 1, 'a') +
             R"("}]})",
         {"Velmo: flex v[0].x: text over 4096 bytes, cut"}},
    };
    // No assets are fetched in these cases, so the default empty bytes are enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.markup), c.expected);
    }
}

// Each element carries one keyframe animation with kMaxKeyframes values. The test takes each such
// animation to cost kMaxKeyframes + 2 against kMaxAnimationValues. So `fitting` elements fit, and
// only element v[fitting] is reported, at its animation array.
TEST_F(VelmoFlexDiagnosticsTest, AnElementWhoseAnimationsGoOverTheBudgetIsReported) {
    std::string frames = repeated("0", VelmoFlexAd::kMaxKeyframes);
    std::string animated =
        R"({"t": "P", "a": [{"t": "K", "kp": "x", "vt": "F", "vs": [)" + frames + "]}]}";
    // Integer division, so `fitting` is the largest whole number of these animations that fit the
    // budget.
    size_t fitting = VelmoFlexAd::kMaxAnimationValues / (VelmoFlexAd::kMaxKeyframes + 2);
    Lines lines = linesOf(R"({"v": [)" + repeated(animated, fitting + 1) + "]}");
    EXPECT_EQ(lines, Lines{"Velmo: flex v[" + std::to_string(fitting) +
                           "].a: over the animation budget, skipped"});
}

TEST_F(VelmoFlexDiagnosticsTest, DeepPagesAreCutAtTheNestingLimitAndTheirPathIsShortened) {
    // Deeper than the JSON reader goes, so made directly.
    auto elements = [](kit::Value element) { return kit::Value::array({std::move(element)}); };
    kit::Value element = kit::Value::dictionary({{"t", "P"}});
    // Runs kMaxNestingDepth + 1 times, since depth goes from 0 up to and including the limit. Each
    // pass wraps the current element in a page and then in a scroller, so the innermost "P" ends
    // up one level past the limit.
    for (size_t depth = 0; depth <= VelmoFlexAd::kMaxNestingDepth; ++depth) {
        kit::Value page = kit::Value::dictionary({{"v", elements(std::move(element))}});
        element = kit::Value::dictionary({{"t", "p"}, {"p", kit::Value::array({std::move(page)})}});
    }
    kit::LogCapture capture;
    // The value is built in code and handed to build directly, with empty asset bytes. The
    // expected line drops the middle of the path at "…" and skips only the innermost element.
    build(kit::Value::dictionary({{"v", elements(std::move(element))}}), "");
    EXPECT_EQ(
        capture.lines(),
        Lines{"Velmo: flex v[0].p[0].v[0].p[0].v[0].p[0].v[0].p[0].….p[0].v[0].p[0].v[0].p[0]."
              "v[0].p[0].v: nesting limit 512 reached, 1 element skipped"});
}

// 150 unknown elements give kMaxLines (100) lines, v[0] to v[99], then one summary line counting
// the other 50.
TEST_F(VelmoFlexDiagnosticsTest, AHostileMarkupLogsAHundredLinesAndHowManyMore) {
    Lines lines = linesOf(R"({"v": [)" + repeated(R"({"t": "?"})", 150) + "]}");
    ASSERT_EQ(lines.size(), VelmoFlexDiagnostics::kMaxLines + 1);
    EXPECT_EQ(lines[99], R"(Velmo: flex v[99]: unknown element type "?", skipped)");
    EXPECT_EQ(lines.back(), "Velmo: flex: 50 more diagnostics not logged");
}

// Each catalogue file holds its ad markup under "markup". Image assets are answered with a 40 × 40
// white PNG so they decode. A built ad must have views and must log nothing.
TEST_F(VelmoFlexDiagnosticsTest, TheCataloguesFlexAdsLogNothing) {
    for (const char* name : {"flex_showcase", "flex_motion"}) {
        SCOPED_TRACE(name);
        // VELMO_SOURCE_DIR gives the source tree root, so the test reads the catalogue files in
        // place.
        std::ifstream file(std::string(VELMO_SOURCE_DIR) + "/tools/adnet/catalog/ads/" + name +
                           ".json");
        std::stringstream text;
        text << file.rdbuf();
        kit::Value ad = json(text.str());
        ASSERT_TRUE(ad.get("markup"));
        kit::LogCapture capture;
        auto built = build(*ad.get("markup"), solidPng(kit::Color::white(), 40, 40));
        EXPECT_FALSE(built->containerView()->subviews().empty());
        EXPECT_EQ(capture.lines(), Lines{});
    }
}

}  // namespace

}  // namespace velmo
