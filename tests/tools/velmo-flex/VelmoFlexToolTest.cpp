// velmo-flex on the catalogue's flex ads and on small markups that show each outcome: what
// `check` reports and its exit status, the strip `render` draws, the click data `tap` prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "json/CJSONDeserializer.h"
#include "kit/core/FileManager.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "tests/support/AdnetProcess.h"

namespace velmo {

namespace {

const std::string kCatalog = VELMO_SOURCE_DIR "/tools/adnet/catalog";
const std::string kShowcase = kCatalog + "/ads/flex_showcase.json";
const std::string kMotion = kCatalog + "/ads/flex_motion.json";
const std::string kAssets = " --assets " + kCatalog + "/static/iphone/img";

struct ToolRun {
    int status = -1;
    std::string output;  // standard output, then standard error
};

ToolRun velmoFlex(const std::string& arguments) {
    ToolRun run;
    FILE* pipe =
        ::popen((std::string(VELMO_FLEX_EXECUTABLE) + " " + arguments + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.output.append(buffer, read);
    }
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class VelmoFlexToolTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string markupFile(const std::string& name, const std::string& markup) {
        std::string path = folder + "/" + name;
        EXPECT_TRUE(kit::FileManager::createFileAtPath(path, markup));
        return path;
    }

    const std::string folder = std::filesystem::temp_directory_path().string() + "/velmo-flex-" +
                               std::to_string(::getpid());
};

// Each outcome of a check: the builder's reports, one a line with their place, and the status.
TEST_F(VelmoFlexToolTest, CheckReportsWhatTheBuilderSaysAndWhetherTheAdBuilds) {
    static const struct {
        const char* name;
        const char* markup;  // nullptr: the catalogue's showcase
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"showcase", nullptr, 0, {}},
        {"skipped element",
         R"({"v": [{"t": "P", "f": [0, 0, 10, 10]}, {"t": "z"}, {"f": [1, 2]}]})",
         0,
         {R"(v[1]: unknown element type "z", skipped)"}},
        {"assets not a dictionary",
         R"({"$": [1], "v": []})",
         1,
         {"$: not a dictionary, ad failed", "the ad fails: kVelmoFlexAdErrorDomain -1"}},
        {"missing asset",
         R"({"$": {"a": {"u": "http://x.example/none.png"}}})",
         1,
         {"the ad fails: velmo-flex -1: no asset file none.png"}},
        {"not JSON", R"({"v": [)", 1, {"not a JSON object"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = c.markup ? markupFile("check.json", c.markup) : kShowcase;
        ToolRun run = velmoFlex("check " + file + kAssets);
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const auto& line : c.lines) {
            EXPECT_NE(run.output.find(file + ": " + line), std::string::npos) << run.output;
        }
        if (c.lines.empty()) {
            EXPECT_EQ(run.output, "") << "a well-formed markup reports nothing";
        }
    }
}

TEST_F(VelmoFlexToolTest, UsageErrorsExitWithTwoAndHelpGoesToStandardOutput) {
    for (const char* arguments :
         {"", "check", "render " VELMO_SOURCE_DIR "/README.md", "tap x.json --at 1",
          "check x.json --at 1", "frobnicate x.json", "check /no/such/file.json",
          "render y.json --at 1,0 -o z.png", "render y.json --at 1 -o z.png --scale 0"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(velmoFlex(arguments).status, 2);
    }
    ToolRun help = velmoFlex("--help 2>/dev/null");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: velmo-flex check")) << help.output;
}

// The strip holds one frame a moment, one under the other, at the scale asked for; an animated
// ad looks different at different moments.
TEST_F(VelmoFlexToolTest, RenderDrawsOneFrameAMomentIntoOneStrip) {
    std::string strip = folder + "/strip.png";
    ToolRun run =
        velmoFlex("render " + kMotion + " --at 0,0.5,1,2 -o " + strip + " --scale 2" + kAssets);
    ASSERT_EQ(run.status, 0) << run.output;
    auto image = kit::Image::imageWithData(kit::FileManager::contentsAtPath(strip).value_or(""));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 640);
    EXPECT_EQ(image->size().height, 4 * 96);
    auto frame = [&](int index) {
        auto rendered = kit::Image::render({320, 48}, [&](kit::GraphicsContext& context) {
            context.drawImage(kit::Rect::make(0, -48.0 * index, 320, 192), *image);
        });
        return rendered->pngData();
    };
    EXPECT_NE(frame(0), frame(3)) << "the motion ad moves";
}

// Without an assets folder the assets come from their URLs: here, the local ad network's.
TEST_F(VelmoFlexToolTest, AssetsAreFetchedFromTheirURLsWithoutAFolder) {
    test::AdnetProcess adnet;
    ASSERT_TRUE(adnet.started());
    std::string served = markupFile(
        "served.json", test::httpExchange(adnet.adEndpoint() + "?adnet_ad=flex_showcase").body);
    ASSERT_TRUE(adnet.clearRequests());
    ToolRun run = velmoFlex("render " + served + " --at 0,1 -o " + folder + "/served.png");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(adnet.requestsTo("/static/iphone/img/").size(), 3u) << "each asset once";
}

// A tap prints the click data the container would send, as JSON; a tap before the ad takes
// touches, or outside its touchable area, makes no click.
TEST_F(VelmoFlexToolTest, TapPrintsTheClickDataOfTheTap) {
    ToolRun run = velmoFlex("tap " + kShowcase + " --at 3:160,24" + kAssets);
    ASSERT_EQ(run.status, 0) << run.output;
    auto data = velmo_json::CJSONDeserializer().deserializeAsDictionary(run.output);
    ASSERT_TRUE(data) << run.output;
    const kit::Value* interactions = data->get("interactions");
    ASSERT_TRUE(interactions && interactions->get("container")) << run.output;
    EXPECT_EQ(*interactions->get("container")->get("touches"),
              kit::Value::array({"0,160,24,3.000000", "1,160,24,3.000000"}));
    EXPECT_NE(run.output.find("\n    \"interactions\": {\n"), std::string::npos) << run.output;

    std::string early = markupFile("early.json", R"({"itid": 2, "v": []})");
    EXPECT_EQ(velmoFlex("tap " + early + " --at 1:160,24").status, 1);
    EXPECT_EQ(velmoFlex("tap " + early + " --at 3:160,24").status, 0);
}

}  // namespace

}  // namespace velmo
