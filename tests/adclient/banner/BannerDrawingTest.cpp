// Geometry and pixels of the classic and search banners.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "adclient/banner/VelmoOldSchoolSingleAdView.h"
#include "adclient/banner/VelmoSearchAdView.h"
#include "adclient/landing/VelmoSearchBar.h"
#include "adclient/net/VelmoLocalizer.h"
#include "kit/core/FileManager.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Screen.h"
#include "kit/ui/controls/ImageView.h"
#include "kit/ui/controls/SearchBar.h"
#include "tests/support/BannerTestSupport.h"
#include "tests/support/TemporaryDocuments.h"

namespace velmo {

namespace {

using Banner = VelmoOldSchoolSingleAdView;
// Every geometry figure below derives from this 320 × 48 frame. For example, the text column
// starts at 4 + 39 + 8 = 51 and the caption's right limit is 320 − 4 − 20 − 8 = 288.
const kit::Rect kBannerFrame = kit::Rect::make(0, 0, 320, 48);
// The blue here is 0.8. Shine blends only move it toward white, so no base pixel passes the yellow
// test (blue below 0.5) used further down.
const kit::Color kBase = kit::Color::colorWithRed(0.2, 0.4, 0.8, 1);

class BannerDrawingTest : public ::testing::Test {
  protected:
    // A fresh manual clock on the main run loop means no timers or queued work from another test
    // carry into this one.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }
    void TearDown() override {
        // The run loop is reset again so work this test left queued does not reach the next test.
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    }

    // A medium-0 ad with a 38 × 38 icon, a 20 × 20 action icon and a short text.
    static std::shared_ptr<BannerTestAd> textAd() {
        auto ad = BannerTestAd::create(VelmoAdMedium::Text);
        ad->setText("Hi");
        ad->setUserImage(solidImage({38, 38}, kit::Color::colorWithRed(1, 0, 0, 1)));
        ad->setActionImage(solidImage({20, 20}, kit::Color::colorWithRed(0, 1, 0, 1)));
        return ad;
    }
    // Shows the ad in `banner` and renders it.
    PngPicture show(const std::shared_ptr<VelmoAd>& ad) {
        // Each call makes a new banner, so a test that calls show twice inspects only the second
        // one.
        banner = Banner::create(kBannerFrame);
        banner->setAd(ad);
        return PngPicture::ofView(*banner);
    }

    // Set by show() so tests can query the banner's views and render dates after rendering.
    std::shared_ptr<Banner> banner;
};

TEST_F(BannerDrawingTest, TextBannerGeometry) {
    // Each case feeds layoutTextBanner one set of measured sizes. The icon box is the icon plus
    // one point, and the text starts 8 points right of that box. For the small icon: box 31,
    // origin y (48 − 31) / 2 = 8.5, text x 4 + 31 + 8 = 43.
    static const struct {
        const char* name;
        kit::Size icon;
        double actionWidth;
        kit::Size text;
        kit::Point iconOrigin;
        kit::Size iconBox;
        double textX;
        bool caption;
    } cases[] = {
        {"caption fits at 24.0", {38, 38}, 20, {100, 24.0}, {4.0, 4.5}, {39, 39}, 51.0, true},
        {"no caption at 24.5", {38, 38}, 20, {100, 24.5}, {4.0, 4.5}, {39, 39}, 51.0, false},
        {"small icon", {30, 30}, 0, {50, 15}, {4.0, 8.5}, {31, 31}, 43.0, true},
    };
    // Shared by all cases. With the 24-point text the block is 24 + 4 + 11 = 39, so the text sits
    // at y 4.5 and the caption at 4.5 + 24 + 4 = 32.5.
    const kit::Size caption{50, 11};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout =
            Banner::layoutTextBanner(kBannerFrame.size, c.icon, c.actionWidth, c.text, caption);
        EXPECT_EQ(layout.iconOrigin, c.iconOrigin);
        EXPECT_EQ(layout.iconBox, c.iconBox);
        EXPECT_DOUBLE_EQ(layout.textRect.x(), c.textX);
        EXPECT_EQ(layout.textRect.size, c.text);
        // A text height of 24.0 keeps the caption and 24.5 drops it, so the caption threshold lies
        // between them.
        ASSERT_EQ(layout.captionRect.has_value(), c.caption);
        double block = c.text.height + (c.caption ? 4.0 + caption.height : 0.0);
        // The text (plus caption) block is centred vertically. Without a caption at 24.5 that
        // gives (48 − 24.5) / 2 = 11.75.
        EXPECT_DOUBLE_EQ(layout.textRect.y(), (48 - block) * 0.5);
        if (c.caption) {
            // The caption is right-aligned 8 points left of the action icon. With action width 20
            // the limit is 288 and a 50-wide caption starts at 238. With width 0 the limit is 308.
            double rightLimit = 320 - 4.0 - c.actionWidth - 8.0;
            EXPECT_EQ(*layout.captionRect,
                      kit::Rect::make(rightLimit - caption.width,
                                      layout.textRect.y() + c.text.height + 4.0, caption.width,
                                      caption.height));
        }
    }
    // Text width is what remains between the text's left edge and the caption's right limit: 288 −
    // 51 = 237. Later tests pass this 237 as the measuring bound.
    EXPECT_DOUBLE_EQ(Banner::textWidth(kBannerFrame.size, {38, 38}, 20), 320 - 4 - 20 - 8 - 51.0);
}

TEST_F(BannerDrawingTest, TileAndSearchBarGeometry) {
    auto tile30 = solidImage({30, 30}, kit::Color::white());
    // The result ignores the passed rect's origin. The 31-point box (30 + 1) sits at x 6 and is
    // centred in the 44-point height: (44 − 31) / 2 = 6.5.
    EXPECT_EQ(Banner::rectForTileImage(tile30.get(), kit::Rect::make(100, 100, 200, 44)),
              kit::Rect::make(6.0, 6.5, 31, 31));
    EXPECT_EQ(Banner::sizeWithBevelsAndRoundedCornersForImage(tile30.get()), (kit::Size{31, 31}));

    const kit::Size caption{30, 33};
    auto layout = VelmoSearchAdView::layoutSearchBanner(kBannerFrame.size, {38, 38}, caption);
    // The 38-point tile gets a 39 box at x 6, centred vertically at (48 − 39) / 2 = 4.5.
    EXPECT_EQ(layout.tileRect, kit::Rect::make(6.0, 4.5, 39, 39));
    // The search bar starts at the tile box's right edge (6 + 39 = 45), spans the full height, and
    // stops 4 points before the caption. Its width is 320 − 45 − 30 − 4 = 241.
    EXPECT_EQ(layout.searchBarRect, kit::Rect::make(45, 0, 320 - 45 - 30 - 4.0, 48));
    // The caption is right-aligned 4 points from the edge (x 286) and centred at (48 − 33) / 2 =
    // 7.5. Its height is 2.2 times the measured caption height.
    EXPECT_EQ(layout.captionRect, kit::Rect::make(320 - 4.0 - 30, (48 - 33) * 0.5, 30, 33 * 2.2));
}

TEST_F(BannerDrawingTest, ActionIconStandsFourPointsFromTheRightEdge) {
    banner = Banner::create(kBannerFrame);
    banner->setAd(textAd());
    auto icon = banner->clickAnimationView();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->superview(), banner);
    // 320 − 4 − 20 = 296 for x; the 20-point icon is centred vertically at (48 − 20) / 2 = 14.
    EXPECT_EQ(icon->frame(), kit::Rect::make(296, 14, 20, 20));

    // Setting a second ad must replace the action icon view and detach the old one, so banners do
    // not pile up stale icons.
    banner->setAd(textAd());
    EXPECT_NE(banner->clickAnimationView(), icon);
    EXPECT_EQ(icon->superview(), nullptr);
}

TEST_F(BannerDrawingTest, ShineRunsFromHalfTransparentBaseToBaseAtFortyFourPercent) {
    auto ad = textAd();
    ad->setPublisherBackgroundColor(kBase);
    auto picture = show(ad);
    ASSERT_TRUE(picture.isValid());
    // Column 200 lies between the text and the action icon.
    kit::Color top = picture.at(200, 0);
    kit::Color halfOverWhite{(kBase.red + 1) / 2, (kBase.green + 1) / 2, (kBase.blue + 1) / 2, 1};
    // The gradient covers 48 × 0.4375 = 21 rows. Row 0's pixel centre is 0.5 down, so it is 0.5 /
    // 21 ≈ 0.024 of the way to the base.
    double row0Progress = 0.5 / (48 * 0.4375);  // the pixel centre lies half a row down
    auto expectedTop =
        kit::Color{halfOverWhite.red + (kBase.red - halfOverWhite.red) * row0Progress,
                   halfOverWhite.green + (kBase.green - halfOverWhite.green) * row0Progress,
                   halfOverWhite.blue + (kBase.blue - halfOverWhite.blue) * row0Progress, 1};
    // A tolerance of three 8-bit steps absorbs rounding in the gradient and the PNG.
    EXPECT_TRUE(nearlyEqual(top, expectedTop, 3.0 / 255)) << describe(top);
    // Rows 21 and below lie past the gradient's end, so they show the plain base colour.
    for (int y : {21, 30, 47}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(nearlyEqual(picture.at(200, y), kBase)) << describe(picture.at(200, y));
    }
    // Moving down, the shine loses white. Blue falls from 0.9 toward 0.8, so row 10 is no bluer
    // than row 0.
    EXPECT_LT(picture.at(200, 10).blue, picture.at(200, 0).blue + 0.01);
    // At row 10, about halfway, red is near 0.6 + (0.2 − 0.6) × 0.5 = 0.4, well above the base's
    // 0.2. This proves the shine still shows there.
    EXPECT_GT(picture.at(200, 10).red, kBase.red + 0.05);
}

TEST_F(BannerDrawingTest, BevelIsDarkAlongTopAndLeftAndLightAlongBottomAndRight) {
    const kit::Color grey = kit::Color::colorWithWhite(0.7, 1);
    auto image = solidImage({20, 20}, grey);
    // Image and background share one grey, so any difference at the probes comes from the bevel
    // shading alone.
    auto picture = kit::Image::render({40, 40}, [&](kit::GraphicsContext& context) {
        context.setFillColor(grey);
        context.fillRect(kit::Rect::make(0, 0, 40, 40));
        Banner::drawImage(context, *image, {10, 10}, 6.5);
    });
    PngPicture png(*picture);
    ASSERT_TRUE(png.isValid());
    static const struct {
        const char* edge;
        int x, y;
        bool dark;
    } probes[] = {
        {"top", 20, 10, true},
        {"left", 10, 20, true},
        {"bottom", 20, 30, false},
        {"right", 30, 20, false},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.edge);
        // On a grey, red equals the white level, so one channel is enough.
        double white = png.at(probe.x, probe.y).red;
        if (probe.dark) {
            // The top and left edges must be at least 0.08 darker than the 0.7 grey.
            EXPECT_LT(white, 0.62);
        } else {
            // The bottom and right edges must be at least 0.08 lighter.
            EXPECT_GT(white, 0.78);
        }
    }
    // The image's middle is untouched by the bevel.
    EXPECT_TRUE(nearlyEqual(png.at(20, 20), grey));
    // The rounded clip leaves the corner of the box to the background.
    EXPECT_TRUE(nearlyEqual(png.at(11, 11), grey, 0.2));
}

TEST_F(BannerDrawingTest, BannerImageAdShowsOnlyItsImageAndRequestsThePixels) {
    const kit::Color green = kit::Color::colorWithRed(0.1, 0.6, 0.3, 1);
    // A banner-image ad shows only its image. The text set below must not appear anywhere.
    auto ad = BannerTestAd::create(VelmoAdMedium::BannerImage);
    ad->setText("never drawn");
    ad->setUserImage(solidImage({320, 48}, green));
    auto picture = show(ad);
    // Every seventh column on four rows, from the top edge to the bottom edge, must be the image's
    // green.
    for (int x = 0; x < 320; x += 7) {
        for (int y : {0, 10, 24, 47}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            ASSERT_TRUE(nearlyEqual(picture.at(x, y), green)) << describe(picture.at(x, y));
        }
    }
    // Unlike a text ad, this medium requests its accounting pixel when shown.
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_TRUE(banner->clickAnimationView());
    // Rendering a ready ad records the first render date.
    EXPECT_TRUE(banner->dateOfFirstRender());
}

TEST_F(BannerDrawingTest, TextAdDrawsBothIconsButRequestsNoPixels) {
    auto ad = textAd();
    ad->setPublisherBackgroundColor(kBase);
    auto picture = show(ad);
    // (24, 24) lies inside the user icon's box, which spans x 4 to 43.
    EXPECT_TRUE(nearlyEqual(picture.at(24, 24), kit::Color::colorWithRed(1, 0, 0, 1)));
    // (305, 24) lies inside the action icon at x 296 to 316.
    EXPECT_TRUE(nearlyEqual(picture.at(305, 24), kit::Color::colorWithRed(0, 1, 0, 1)));
    EXPECT_FALSE(ad->accountingPixelLoaded());
}

// Where yellow text (at least half covering its pixel) shows in a rendered banner whose other
// colours all have some blue or little red or green, and which rectangles those pixels fall in.
class YellowPixels {
  public:
    // Scans the full 320 × 48 grid, so this assumes a picture at scale 1. The red icon fails the
    // green test, the green icon fails the red test, and the blue base fails the blue test. Only
    // yellow text is collected.
    explicit YellowPixels(const PngPicture& picture) {
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 320; ++x) {
                kit::Color pixel = picture.at(x, y);
                if (pixel.red > 0.6 && pixel.green > 0.6 && pixel.blue < 0.5) {
                    points_.push_back({double(x), double(y)});
                }
            }
        }
    }
    // The leftmost column of the pixels inside `rect`; nothing when none is there.
    std::optional<double> leftmostIn(const kit::Rect& rect) const {
        std::optional<double> left;
        for (const auto& point : points_) {
            if (rect.contains(point)) {
                // value_or(point.x) makes the first match its own minimum; later matches lower it.
                left = std::min(left.value_or(point.x), point.x);
            }
        }
        return left;
    }
    // Counts the collected pixels lying in none of the rects; with an empty list every pixel
    // counts.
    size_t outside(const std::vector<kit::Rect>& rects) const {
        return std::count_if(points_.begin(), points_.end(), [&](const kit::Point& point) {
            return std::none_of(rects.begin(), rects.end(),
                                [&](const kit::Rect& rect) { return rect.contains(point); });
        });
    }

  private:
    std::vector<kit::Point> points_;
};

TEST_F(BannerDrawingTest, TextAndLocalizedCaptionAreDrawnInTheTextColourWhereTheLayoutSays) {
    const kit::Color yellow = kit::Color::colorWithRed(1, 1, 0, 1);
    // Clearing the localizer's cache makes the strings file written below the only table it reads.
    TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
    auto& localizer = VelmoLocalizer::sharedLocalizer();
    static const struct {
        const char* name;
        const char* table;
        const char* caption;
    } cases[] = {
        {"untranslated", "", "Ads by Velmo"},
        {"translated", "\"Ads by Velmo\" = \"WWWW Anzeige\";\n", "WWWW Anzeige"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the table for the preferred language. resetForTesting then makes the localizer
        // reload it instead of keeping the previous case's strings.
        kit::FileManager::createFileAtPath(
            localizer.stringsPathForLanguage(localizer.preferredLanguage()), c.table);
        localizer.resetForTesting();
        auto ad = textAd();
        ad->setText("MMMM");
        ad->setPublisherBackgroundColor(kBase);
        ad->setPublisherTextColor(yellow);
        YellowPixels pixels(show(ad));

        kit::Font textFont = kit::Font::fontWithName("Helvetica-Bold", Banner::kTextFontSize);
        kit::Font captionFont = kit::Font::fontWithName("Helvetica", Banner::kCaptionFontSize);
        // The text is measured against the 237-point text width and full banner height, as the
        // banner measures it. The layout below can then be recomputed independently of the banner.
        kit::Size textSize = kit::sizeWithFont("MMMM", textFont, {237, 48});
        kit::Size captionSize = kit::sizeWithFont(c.caption, captionFont);
        auto layout = Banner::layoutTextBanner({320, 48}, {38, 38}, 20, textSize, captionSize);
        ASSERT_TRUE(layout.captionRect);
        // The rects are grown by one point on each side to allow for anti-aliased edges.
        auto text = pixels.leftmostIn(layout.textRect.insetBy(-1, -1));
        ASSERT_TRUE(text) << "the text is drawn in the text colour";
        // The layout puts the text at x 51. Glyph side bearing puts the first half-covered pixel
        // near column 52.
        EXPECT_NEAR(*text, 52, 1.5) << "the text starts at x 51";
        auto caption = pixels.leftmostIn(layout.captionRect->insetBy(-1, -1));
        ASSERT_TRUE(caption) << "the caption is drawn in the text colour";
        EXPECT_NEAR(*caption, layout.captionRect->x(), 2.5);
        // No yellow outside the two rects shows that nothing else is drawn in the text colour.
        EXPECT_EQ(
            pixels.outside({layout.textRect.insetBy(-1, -1), layout.captionRect->insetBy(-1, -1)}),
            0u);
    }
    // Clearing the cache again leaves later tests to read no table written here.
    TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
    localizer.resetForTesting();
}

// The yellow pixels in the rows below `top`, as their leftmost and rightmost columns.
std::optional<std::pair<int, int>> yellowColumnsBelow(const PngPicture& picture, double top) {
    std::optional<std::pair<int, int>> columns;
    // Starting at ceil(top) skips the row the text's bottom edge cuts through. A bottom of 25.3
    // starts the scan at row 26.
    for (int y = static_cast<int>(std::ceil(top)); y < 48; ++y) {
        for (int x = 0; x < 320; ++x) {
            kit::Color pixel = picture.at(x, y);
            if (pixel.red > 0.6 && pixel.green > 0.6 && pixel.blue < 0.5) {
                // The first match sets both ends; later matches only widen the span.
                columns = columns
                              ? std::pair{std::min(columns->first, x), std::max(columns->second, x)}
                              : std::pair{x, x};
            }
        }
    }
    return columns;
}

// Under text of one line the caption stands right-aligned to x 288 (the action icon's margin)
// and spans the words the localizer gives; under text too tall for it nothing is drawn below the
// text. Upper-case text has no descenders, so any yellow below the text's block is the caption.
TEST_F(BannerDrawingTest, CaptionShowsUnderShortTextOnlyInTheLocalizersWords) {
    const kit::Color yellow = kit::Color::colorWithRed(1, 1, 0, 1);
    const std::string longCaption = "WWWW WWWW WWWW WWWW WWWW";
    TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
    auto& localizer = VelmoLocalizer::sharedLocalizer();
    static const struct {
        const char* name;
        const char* text;
        bool translated;
        bool captionShown;
    } cases[] = {
        {"one line, untranslated", "MMMM", false, true},
        {"one line, long translation", "MMMM", true, true},
        {"two lines", "MMMM MMMM MMMM MMMM MMMM MMMM MMMM", false, false},
        {"two lines, long translation", "MMMM MMMM MMMM MMMM MMMM MMMM MMMM", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Untranslated, the caption shown is the key itself.
        std::string caption = c.translated ? longCaption : Banner::kCaptionKey;
        kit::FileManager::createFileAtPath(
            localizer.stringsPathForLanguage(localizer.preferredLanguage()),
            c.translated ? "\"Ads by Velmo\" = \"" + longCaption + "\";\n" : "");
        localizer.resetForTesting();
        auto ad = textAd();
        ad->setText(c.text);
        ad->setPublisherBackgroundColor(kBase);
        ad->setPublisherTextColor(yellow);
        auto picture = show(ad);

        kit::Font textFont = kit::Font::fontWithName("Helvetica-Bold", Banner::kTextFontSize);
        kit::Size textSize = kit::sizeWithFont(c.text, textFont, {237, 48});
        // Confirms each case's text really falls on the intended side of the caption height limit.
        // Otherwise a change in font metrics would make the pixel checks test the wrong branch.
        ASSERT_EQ(textSize.height <= Banner::kMaxTextHeightWithCaption, c.captionShown);
        kit::Font captionFont = kit::Font::fontWithName("Helvetica", Banner::kCaptionFontSize);
        kit::Size captionSize = kit::sizeWithFont(caption, captionFont);
        double block = textSize.height + (c.captionShown ? 4 + captionSize.height : 0);
        // Mirrors the layout's vertical centring. With a caption, the block includes the 4-point
        // gap and the caption height.
        double textBottom = (48 - block) * 0.5 + textSize.height;
        auto below = yellowColumnsBelow(picture, textBottom);
        ASSERT_EQ(below.has_value(), c.captionShown);
        if (below) {
            // Right-aligned to 288, so even the long translation starts about one caption width
            // left of it.
            EXPECT_NEAR(below->first, 288 - captionSize.width, 2.5);
            // 287 is the last pixel column before x 288.
            EXPECT_NEAR(below->second, 287, 2.5);
        }
    }
    TemporaryDocuments::empty(VelmoLocalizer::cacheFolder());
    localizer.resetForTesting();
}

TEST_F(BannerDrawingTest, AdThatIsNotReadyDrawsNothingAndHasNoFirstRender) {
    auto ad = textAd();
    // The LoadingImages state marks the ad as not ready for this banner.
    ad->setState(VelmoAdState::LoadingImages);
    auto picture = show(ad);
    // A transparent pixel shows the banner drew nothing, not even its background.
    EXPECT_EQ(picture.at(200, 40).alpha, 0.0);
    EXPECT_FALSE(banner->dateOfFirstRender());
    // With no first render the elapsed time reads as zero.
    EXPECT_EQ(banner->timeIntervalSinceFirstRender(), 0.0);
}

TEST_F(BannerDrawingTest, SearchBannerIsRenderedOnceWhenTheAdIsSet) {
    const kit::Color tileColor = kit::Color::colorWithRed(0.9, 0.1, 0.1, 1);
    auto ad = BannerTestAd::create(VelmoAdMedium::Search);
    ad->setText("Search the web");
    ad->setUserImage(solidImage({38, 38}, tileColor));
    ad->setPublisherBackgroundColor(kBase);
    // Unlike the classic banner, the search banner draws without waiting for images.
    ad->setState(VelmoAdState::LoadingImages);  // drawn all the same
    auto banner = VelmoSearchAdView::create(kBannerFrame);
    banner->setAd(ad);
    // The image already exists straight after setAd, before any rendering of the view.
    ASSERT_TRUE(banner->searchAdImage());
    auto rendered = banner->searchAdImage()->image();
    // The search banner has no action icon view.
    EXPECT_FALSE(banner->clickAnimationView());

    auto picture = PngPicture::ofView(*banner);
    // (25, 24) lies inside the tile box spanning x 6 to 45.
    EXPECT_TRUE(nearlyEqual(picture.at(25, 24), tileColor)) << describe(picture.at(25, 24));
    // Left of the tile lies the search bar's own background, stretched.
    kit::Color strip = picture.at(2, 24);
    EXPECT_EQ(strip.alpha, 1.0);
    EXPECT_GT(strip.blue, strip.red);
    // The field of the search bar is white.
    EXPECT_TRUE(nearlyEqual(picture.at(240, 24), kit::Color::white(), 0.02));
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_TRUE(banner->dateOfFirstRender());
    // A second render must reuse the same image, not redraw it.
    PngPicture::ofView(*banner);
    EXPECT_EQ(banner->searchAdImage()->image(), rendered);
}

// The search banner's picture holds the screen's device pixels, and is made again when the
// screen's scale changes (the window went to another display).
TEST_F(BannerDrawingTest, SearchBannerIsRenderedAgainAtANewScreenScale) {
    auto ad = BannerTestAd::create(VelmoAdMedium::Search);
    ad->setText("Search the web");
    ad->setUserImage(solidImage({38, 38}, kit::Color::colorWithRed(0.9, 0.1, 0.1, 1)));
    ad->setPublisherBackgroundColor(kBase);
    auto banner = VelmoSearchAdView::create(kBannerFrame);
    banner->setAd(ad);
    // The first image is made at the screen's scale at the time setAd runs.
    EXPECT_EQ(banner->searchAdImage()->image()->scale(), 1);

    // Rendering at scale 2 must rebuild the image. Scale 1 is restored straight after so later
    // code sees the usual screen.
    kit::Screen::main().setScale(2);
    PngPicture picture = PngPicture::ofView(*banner);
    kit::Screen::main().setScale(1);
    auto rendered = banner->searchAdImage()->image();
    // Nothing has been drawn since the scale was restored, so the image still holds the scale-2
    // pixels.
    EXPECT_EQ(rendered->scale(), 2);
    // 320 points × 2 = 640 device pixels, while the size in points stays 320 × 48.
    EXPECT_EQ(rendered->pixelWidth(), 640);
    EXPECT_EQ(rendered->size(), kBannerFrame.size);
    // The stretched strip left of the tile is the search bar's at every device pixel.
    EXPECT_TRUE(nearlyEqual(picture.at(1, 48), picture.at(4, 48))) << describe(picture.at(1, 48));
    // Column 480 is point 240, inside the search bar's white field.
    EXPECT_TRUE(nearlyEqual(picture.at(480, 48), kit::Color::white(), 0.02));
}

TEST_F(BannerDrawingTest, TileBackgroundStretchesTheBarsLeftmostColumn) {
    auto bar = kit::SearchBar::create(kit::Rect::make(0, 0, 200, 48));
    bar->setTintColor(kBase);
    auto view =
        VelmoSearchBar::tileImageViewWithFrame(kit::Rect::make(0, 0, 100, 48), nullptr, *bar);
    EXPECT_EQ(view->frame(), kit::Rect::make(0, 0, 100, 48));
    PngPicture png(*view->image());
    for (int y : {0, 20, 47}) {
        SCOPED_TRACE(y);
        // Columns 0 and 99 match on every probed row, so one column is repeated across the width.
        EXPECT_TRUE(nearlyEqual(png.at(0, y), png.at(99, y))) << describe(png.at(99, y));
    }
    // Rows 2 and 40 differ, so the stretched column itself carries a vertical gradient.
    EXPECT_FALSE(nearlyEqual(png.at(50, 2), png.at(50, 40)));
}

}  // namespace

}  // namespace velmo
