/*
 * Builds flex ads from JSON markup using the support helpers and inspects the container's
 * subviews. Loading completes inside create when no asset download starts. Otherwise it completes
 * when the last fetch answered through ManualFetcher succeeds, and the first failure reports an
 * error instead. Publisher colours are fixed by the first ad built, so the fixture resets them
 * around each test. The cases cover markup keys per element kind, skipped elements, and the caps
 * on elements, view sides, drawn area, animation values, assets and pages.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "adclient/flex/VelmoFlexAd.h"
#include "adclient/flex/VelmoFlexAdContainerView.h"
#include "adclient/flex/VelmoGradientView.h"
#include "adclient/flex/VelmoImageView.h"
#include "adclient/flex/VelmoLabelView.h"
#include "adclient/flex/VelmoPagingScrollView.h"
#include "adclient/flex/VelmoPlainView.h"
#include "adclient/flex/VelmoTouchForwardingView.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/controls/PageControl.h"
#include "tests/adclient/flex/FlexTestSupport.h"

namespace velmo {

namespace {

// Banner frame passed to every build. It is also the touchable area the container falls back to.
const kit::Rect kBanner = kit::Rect::make(0, 0, 320, 48);

class VelmoFlexAdBuilderTest : public ::testing::Test {
  protected:
    // The run loop gets a fresh manual clock. Publisher colours are reset because the first ad
    // built fixes them for later ads.
    void SetUp() override {
        kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
        VelmoFlexAd::resetPublisherColorsForTesting();
    }
    void TearDown() override { VelmoFlexAd::resetPublisherColorsForTesting(); }

    // Every build shares the fixture's recorder, so loads and errors accumulate within a test.
    std::shared_ptr<VelmoFlexAd> build(const std::string& markup) {
        return VelmoFlexAd::create(json(markup), recorder, publisher, kBanner, fetcher.fetcher());
    }
    // Elements are the container's direct subviews, in markup order.
    const std::vector<std::shared_ptr<kit::View>>& elements(const VelmoFlexAd& ad) {
        return ad.containerView()->subviews();
    }

    std::shared_ptr<FlexRecorder> recorder = std::make_shared<FlexRecorder>();
    std::shared_ptr<ColorPublisher> publisher = std::make_shared<ColorPublisher>();
    ManualFetcher fetcher;
};

// Without "$" there is nothing to download, so loads is already 1 when create returns. Asset
// entries without a "u" string start no fetch either.
TEST_F(VelmoFlexAdBuilderTest, AMarkupWithoutAssetsLoadsBeforeCreationReturns) {
    auto ad = build(R"({"v": [{"t": "P", "f": [0, 0, 10, 10]}]})");
    EXPECT_EQ(recorder->loads, 1);
    EXPECT_EQ(elements(*ad).size(), 1u);
    // Entries that start no download do not leave the ad waiting.
    build(R"({"$": {"a": {"x": 1}, "b": 7}})");
    EXPECT_EQ(recorder->loads, 2);
    EXPECT_TRUE(fetcher.fetches.empty());
}

// A "$" that is an array fails during create with domain kVelmoFlexAdErrorDomain and code -1, and
// starts no fetch.
TEST_F(VelmoFlexAdBuilderTest, AnAssetTableThatIsNoDictionaryFailsAtOnce) {
    build(R"({"$": ["http://x/a.png"], "v": [{"t": "P"}]})");
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0], (kit::Error{kVelmoFlexAdErrorDomain, -1, std::nullopt}));
    EXPECT_EQ(recorder->loads, 0);
    EXPECT_TRUE(fetcher.fetches.empty());
}

// After the first of two assets arrives, there is no load and no view. The second completes
// loading, adds both views and leaves no download running.
TEST_F(VelmoFlexAdBuilderTest, ViewsAreBuiltOnlyAfterTheLastAssetArrives) {
    auto ad = build(R"({"$": {"a": {"u": "http://x/a.png"}, "b": {"u": "http://x/b.png"}},
                       "v": [{"t": "i", "$": "a", "f": [0, 0, 4, 4]},
                             {"t": "i", "$": "b", "f": [4, 0, 4, 4]}]})");
    ASSERT_EQ(fetcher.fetches.size(), 2u);
    fetcher.succeed("http://x/a.png", solidPng(kit::Color::black()));
    EXPECT_EQ(recorder->loads, 0);
    EXPECT_TRUE(elements(*ad).empty());
    fetcher.succeed("http://x/b.png", solidPng(kit::Color::white()));
    EXPECT_EQ(recorder->loads, 1);
    EXPECT_EQ(elements(*ad).size(), 2u);
    EXPECT_EQ(ad->runningDownloadCount(), 0u);
}

// The fetcher's error is passed to the delegate unchanged, the other fetch is cancelled, and no
// views are built.
TEST_F(VelmoFlexAdBuilderTest, TheFirstFailingAssetCancelsTheOthersAndCarriesItsError) {
    auto ad = build(R"({"$": {"a": {"u": "http://x/a.png"}, "b": {"u": "http://x/b.png"}},
                       "v": [{"t": "P"}]})");
    kit::Error refused{"kVelmoURLDownloadErrorDomain", -2, std::nullopt};
    fetcher.fail("http://x/a.png", refused);
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0], refused);
    EXPECT_TRUE(fetcher.find("http://x/b.png")->cancelled);
    EXPECT_EQ(recorder->loads, 0);
    EXPECT_TRUE(elements(*ad).empty());
}

// The delegate drops the only strong reference to the ad inside its callback. Each report must
// still arrive exactly once.
TEST_F(VelmoFlexAdBuilderTest, TheDelegateMayReleaseTheAdInsideEitherReport) {
    struct Releasing : FlexRecorder {
        std::shared_ptr<VelmoFlexAd> held;
        void flexAdDidLoad(VelmoFlexAd& ad) override {
            FlexRecorder::flexAdDidLoad(ad);
            held.reset();
        }
        void flexAdDidFailLoadWithError(VelmoFlexAd& ad, const kit::Error& error) override {
            FlexRecorder::flexAdDidFailLoadWithError(ad, error);
            held.reset();
        }
    };
    auto releasing = std::make_shared<Releasing>();
    const char* markup = R"({"$": {"a": {"u": "http://x/a.png"}, "b": {"u": "http://x/b.png"}}})";
    releasing->held =
        VelmoFlexAd::create(json(markup), releasing, publisher, kBanner, fetcher.fetcher());
    // Failing the second asset is enough: the first failure ends loading.
    fetcher.fail("http://x/b.png", kit::Error{"d", -4, std::nullopt});
    EXPECT_FALSE(releasing->held);
    EXPECT_EQ(releasing->errors.size(), 1u);

    // Clearing the fetches makes find return the second ad's requests, not the first ad's.
    fetcher.fetches.clear();
    releasing->held =
        VelmoFlexAd::create(json(markup), releasing, publisher, kBanner, fetcher.fetcher());
    // Empty bytes still count as an arrived asset. This markup has no "v", so nothing needs to
    // decode them.
    fetcher.succeed("http://x/a.png", "");
    fetcher.succeed("http://x/b.png", "");
    EXPECT_FALSE(releasing->held);
    EXPECT_EQ(releasing->loads, 1);
}

// A "ta" rectangle is kept only when both width and height are at least 44. Width 300 with height
// 40 falls back to the banner, as does width 43.9, and so does a three-number array. "itid" given
// as the string "1.5" reads as 1.5 s. "ucat" 0 turns useCATransaction off; the defaults are 0 s
// and true.
TEST_F(VelmoFlexAdBuilderTest, TheTouchableAreaNeedsFortyFourPointsEachWay) {
    static const struct {
        const char* ta;
        kit::Rect expected;
    } cases[] = {
        {"[10, 0, 300, 40]", kBanner},
        {"[10, 2, 44, 44]", kit::Rect::make(10, 2, 44, 44)},
        {"[0, 0, 43.9, 48]", kBanner},
        {"[1, 2, 3]", kBanner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ta);
        auto ad = build(std::string(R"({"ta": )") + c.ta + R"(, "itid": "1.5", "ucat": 0})");
        EXPECT_EQ(ad->containerView()->touchableArea(), c.expected);
        EXPECT_EQ(ad->containerView()->initialTouchIgnoreDuration(), 1.5f);
        EXPECT_FALSE(ad->containerView()->useCATransaction());
    }
    auto plain = build("{}");
    EXPECT_EQ(plain->containerView()->touchableArea(), kBanner);
    EXPECT_EQ(plain->containerView()->initialTouchIgnoreDuration(), 0.0f);
    EXPECT_TRUE(plain->containerView()->useCATransaction());
}

// Skipped: the unknown type "Q", the bare 7, an entry without "t", images whose asset fails to
// decode, is missing or is not named, and a "p" with a string "pr". What remains, in order, is
// plain, label, gradient, scroller and the last plain view.
TEST_F(VelmoFlexAdBuilderTest, ElementsStackInOrderAndUnusableOnesAreSkipped) {
    auto ad = build(R"({"$": {"bad": {"u": "http://x/bad"}}, "v": [
        {"t": "P", "f": [1, 1, 10, 10], "bgc": [1, 0, 0, 1]},
        {"t": "Q"}, 7, {"f": [0, 0, 5, 5]},
        {"t": "i", "$": "bad"}, {"t": "i", "$": "missing"}, {"t": "i"},
        {"t": "p", "pr": "x"},
        {"t": "l", "x": "Hi"},
        {"t": "bg", "f": [0, 0, 320, 48]},
        {"t": "p", "pr": 5},
        {"t": "P"}]})");
    // Bytes that are not an image still complete loading. Only the image elements that use them
    // are dropped.
    fetcher.succeed("http://x/bad", "not an image");
    ASSERT_EQ(recorder->loads, 1);
    const auto& views = elements(*ad);
    ASSERT_EQ(views.size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VelmoPlainView>(views[0]));
    EXPECT_EQ(views[0]->frame(), kit::Rect::make(1, 1, 10, 10));
    EXPECT_EQ(views[0]->backgroundColor(), kit::Color::colorWithRed(1, 0, 0, 1));
    EXPECT_TRUE(std::dynamic_pointer_cast<VelmoLabelView>(views[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<VelmoGradientView>(views[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<VelmoPagingScrollView>(views[3]));
    // An element without "f" or "bgc" gets a zero frame and a clear background.
    EXPECT_EQ(views[4]->frame(), kit::Rect{});
    EXPECT_EQ(views[4]->backgroundColor(), kit::Color::clear());
}

// A string "ut" becomes the tag; the number 5 is ignored. "a" must be an array of known animation
// types; "ag" with "rc" 3 sets the repeat count. The label, with "cav" null, becomes the click
// animation view; the plain view with "cav" false does not.
TEST_F(VelmoFlexAdBuilderTest, CommonKeysSetTagsAnimationsContainerAndClickAnimationView) {
    auto ad = build(R"({"v": [
        {"t": "P", "ut": "first", "cav": false,
         "a": [{"t": "B", "kp": "opacity", "vt": "F"}], "ag": {"rc": 3}},
        {"t": "l", "ut": 5, "cav": null, "a": [{"t": "X"}]},
        {"t": "bg", "ut": "shade", "a": {"t": "B"}}]})");
    const auto& views = elements(*ad);
    ASSERT_EQ(views.size(), 3u);
    auto plain = std::dynamic_pointer_cast<VelmoPlainView>(views[0]);
    auto label = std::dynamic_pointer_cast<VelmoLabelView>(views[1]);
    auto gradient = std::dynamic_pointer_cast<VelmoGradientView>(views[2]);
    EXPECT_EQ(plain->uiTag(), "first");
    ASSERT_TRUE(plain->animation());
    EXPECT_EQ(plain->animation()->repeatCount, 3);
    EXPECT_EQ(plain->containerView(), ad->containerView());
    EXPECT_EQ(label->uiTag(), std::nullopt);
    EXPECT_FALSE(label->animation());
    EXPECT_EQ(label->containerView(), ad->containerView());
    EXPECT_EQ(gradient->uiTag(), "shade");
    EXPECT_FALSE(gradient->animation());
    EXPECT_EQ(ad->containerView()->clickAnimationView(), views[1]);
    EXPECT_EQ(ad->containerView()->uiTag(), "container");
}

// "fco" wins over "fc". Without it, "fc" 1 picks the publisher's secondary colour and "fc" 2 the
// primary one. A numeric "x" gives empty text. Defaults are fitting on, minimum size 8 and one
// line. "afstfw" "no" turns fitting off, and "nol" as the string "3" gives three lines. An unknown
// font name falls back to the 14-point system font.
TEST_F(VelmoFlexAdBuilderTest, LabelsTakeTheirTextFontColourAndFitting) {
    publisher->primary = std::optional(kit::Color::colorWithRed(0, 1, 0, 1));
    publisher->secondary = std::optional(kit::Color::colorWithRed(0, 0, 1, 1));
    auto ad = build(R"({"v": [
        {"t": "l", "x": "One", "fs": 20, "fn": "Helvetica-Bold", "fco": [1, 0, 0, 1], "fc": 1},
        {"t": "l", "x": 12, "fc": 1, "afstfw": "no", "mfs": 6, "nol": "3"},
        {"t": "l", "fc": 2, "fn": "NoSuchFamily-Bold"}]})");
    const auto& views = elements(*ad);
    ASSERT_EQ(views.size(), 3u);
    auto first = std::dynamic_pointer_cast<VelmoLabelView>(views[0]);
    auto second = std::dynamic_pointer_cast<VelmoLabelView>(views[1]);
    auto third = std::dynamic_pointer_cast<VelmoLabelView>(views[2]);
    EXPECT_EQ(first->text(), "One");
    EXPECT_EQ(first->font().pointSize(), 20);
    EXPECT_TRUE(first->font().isBold());
    EXPECT_EQ(first->textColor(), kit::Color::colorWithRed(1, 0, 0, 1));
    EXPECT_TRUE(first->adjustsFontSizeToFitWidth());
    EXPECT_EQ(first->minimumFontSize(), 8);
    EXPECT_EQ(first->numberOfLines(), 1);
    EXPECT_EQ(first->backgroundColor(), kit::Color::clear());
    EXPECT_EQ(second->text(), "");
    EXPECT_EQ(second->font().pointSize(), VelmoFlexAd::kSystemFontSize);
    EXPECT_EQ(second->textColor(), kit::Color::colorWithRed(0, 0, 1, 1));
    EXPECT_FALSE(second->adjustsFontSizeToFitWidth());
    EXPECT_EQ(second->minimumFontSize(), 6);
    EXPECT_EQ(second->numberOfLines(), 3);
    EXPECT_EQ(third->textColor(), kit::Color::colorWithRed(0, 1, 0, 1));
    EXPECT_EQ(third->font().fontName(), kit::Font::systemFontOfSize(14).fontName());
}

// The text is 1 + 3000 × 2 = 6001 bytes. Because of the leading 'a', any cut that keeps whole
// two-byte characters has odd length. A result of kMaxTextBytes - 1 bytes that ends on a complete
// é shows that the cut backs off before a character it would split.
TEST_F(VelmoFlexAdBuilderTest, ALongTextIsCutBeforeTheCharacterThatDoesNotFit) {
    std::string text = "a";
    for (int i = 0; i < 3000; ++i) {
        text += "\u00e9";  // two bytes each in UTF-8
    }
    auto ad = build(R"({"v": [{"t": "l", "x": ")" + text + R"("}]})");
    auto label = std::dynamic_pointer_cast<VelmoLabelView>(elements(*ad)[0]);
    EXPECT_EQ(label->text().size(), VelmoFlexAd::kMaxTextBytes - 1);
    EXPECT_EQ(label->text().substr(label->text().size() - 2), "\xc3\xa9");
}

// The first ad, with no publisher colours set, gets the default gradient colour and white text.
// Later ads keep those colours, even after this publisher changes its colours or another publisher
// is used, until resetPublisherColorsForTesting.
TEST_F(VelmoFlexAdBuilderTest, TheFirstFlexAdFixesThePublisherColours) {
    auto ad = build(R"({"v": [{"t": "bg"}, {"t": "l", "x": "a"}]})");
    auto gradient = std::dynamic_pointer_cast<VelmoGradientView>(elements(*ad)[0]);
    EXPECT_EQ(gradient->baseGradientColor(), kit::Color::colorWithRed(0.443, 0.514, 0.631, 1));
    EXPECT_EQ(std::dynamic_pointer_cast<VelmoLabelView>(elements(*ad)[1])->textColor(),
              kit::Color::white());

    publisher->background = std::optional(kit::Color::black());
    publisher->primary = std::optional(kit::Color::black());
    auto other = std::make_shared<ColorPublisher>();
    other->background = std::optional(kit::Color::gray());
    auto later = VelmoFlexAd::create(json(R"({"v": [{"t": "bg"}, {"t": "l", "x": "a"}]})"),
                                     recorder, other, kBanner, fetcher.fetcher());
    auto laterGradient = std::dynamic_pointer_cast<VelmoGradientView>(elements(*later)[0]);
    EXPECT_EQ(laterGradient->baseGradientColor(), kit::Color::colorWithRed(0.443, 0.514, 0.631, 1));
    EXPECT_EQ(std::dynamic_pointer_cast<VelmoLabelView>(elements(*later)[1])->textColor(),
              kit::Color::white());
}

// "bc" sets the base colour. Without "ia", the initial alpha is 0.5 and endPointY is 0.4375. With
// "ia" 0.8, both are 0.8.
TEST_F(VelmoFlexAdBuilderTest, GradientsReadTheirEndPointFromTheInitialAlphaKey) {
    auto ad = build(R"({"v": [{"t": "bg", "bc": [0, 0, 1, 1]}, {"t": "bg", "ia": 0.8}]})");
    auto plain = std::dynamic_pointer_cast<VelmoGradientView>(elements(*ad)[0]);
    auto set = std::dynamic_pointer_cast<VelmoGradientView>(elements(*ad)[1]);
    EXPECT_EQ(plain->baseGradientColor(), kit::Color::colorWithRed(0, 0, 1, 1));
    EXPECT_EQ(plain->initialAlpha(), 0.5f);
    EXPECT_EQ(plain->endPointY(), 0.4375f);
    EXPECT_EQ(set->initialAlpha(), 0.8f);
    EXPECT_EQ(set->endPointY(), 0.8f);
}

// Only "b" 1 turns the bevel on. The element then takes "bw" and "bdc", with radius 6.5, meeting
// point 0.5 and light colour white 0.937. Without "b", "bw" 2 is ignored and the width stays 0.
TEST_F(VelmoFlexAdBuilderTest, ImagesTakeTheirBevelOnlyWhenBeveled) {
    auto ad = build(R"({"$": {"a": {"u": "u"}}, "v": [
        {"t": "i", "$": "a", "b": 1, "bw": 2, "bdc": [1, 0, 0, 1]},
        {"t": "i", "$": "a", "bw": 2}]})");
    fetcher.succeed("u", solidPng(kit::Color::black()));
    auto beveled = std::dynamic_pointer_cast<VelmoImageView>(elements(*ad)[0]);
    auto flat = std::dynamic_pointer_cast<VelmoImageView>(elements(*ad)[1]);
    ASSERT_TRUE(beveled->image());
    EXPECT_TRUE(beveled->beveled());
    EXPECT_EQ(beveled->bevelWidth(), 2);
    EXPECT_EQ(beveled->bevelRadius(), 6.5f);
    EXPECT_EQ(beveled->bevelCornerMeetingPoint(), 0.5f);
    EXPECT_EQ(beveled->bevelDarkColor(), kit::Color::colorWithRed(1, 0, 0, 1));
    EXPECT_EQ(beveled->bevelLightColor(), kit::Color::colorWithWhite(0.937, 1));
    EXPECT_FALSE(flat->beveled());
    EXPECT_EQ(flat->image(), beveled->image());  // an asset is decoded once
    EXPECT_EQ(flat->bevelWidth(), 0);
}

// Each page is offset by a whole banner width, and a non-object page still counts. Three pages
// give 3 × 320 = 960 wide content. Page 2's element moves from x 10 to 10 + 2 × 320 = 650. "ip" 1
// sets the initial page.
TEST_F(VelmoFlexAdBuilderTest, PagedScrollersPlaceEachPagesElementsSideBySide) {
    auto ad = build(R"({"v": [{"t": "p", "f": [0, 0, 320, 48], "ip": 1, "p": [
        {"v": [{"t": "P", "f": [10, 5, 100, 20]}]},
        7,
        {"v": [{"t": "P", "f": [10, 5, 100, 20]}, {"t": "l", "x": "x"}]}]}]})");
    auto scroller = std::dynamic_pointer_cast<VelmoPagingScrollView>(elements(*ad)[0]);
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->initialPage(), 1u);
    EXPECT_EQ(scroller->scrollView()->contentSize(), (kit::Size{960, 48}));
    const auto& content = scroller->touchForwardingView()->subviews();
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]->frame(), kit::Rect::make(10, 5, 100, 20));
    EXPECT_EQ(content[1]->frame(), kit::Rect::make(650, 5, 100, 20));
    EXPECT_EQ(scroller->touchForwardingView()->delegate(), ad->containerView());
    EXPECT_EQ(scroller->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(scroller->uiTag(), "scroll");
}

// Each row states whether the kind counts against the drawn-area budget and whether its
// containerView is the ad's container. The second build puts a 4096 × 4096 label first, which uses
// up the budget. Counting kinds are then dropped, leaving one view, while the others are kept,
// giving two.
TEST_F(VelmoFlexAdBuilderTest, EachKindSpendsTheDrawingBudgetAndTakesTheContainerAsItsRowSays) {
    static const struct {
        const char* element;
        bool spendsDrawingBudget;
        bool timedByTheContainer;
    } cases[] = {
        {R"({"t": "l", "f": [0, 0, 1, 1], "x": "a"})", true, true},
        {R"({"t": "i", "f": [0, 0, 1, 1], "$": "a"})", true, true},
        {R"({"t": "bg", "f": [0, 0, 1, 1]})", true, false},
        {R"({"t": "p", "f": [0, 0, 1, 1]})", false, true},
        {R"({"t": "P", "f": [0, 0, 1, 1]})", false, true},
    };
    // A label drawn over the whole budget comes first in the second markup.
    const std::string budgetFilled = R"({"t": "l", "f": [0, 0, 4096, 4096]},)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Every markup declares asset "a", so a fetch for "u" exists and must be answered for
        // loading to finish, even for kinds that do not use it.
        auto buildAfter = [&](const std::string& before) {
            fetcher.fetches.clear();
            auto ad = build(R"({"$": {"a": {"u": "u"}}, "v": [)" + before + c.element + "]}");
            fetcher.succeed("u", solidPng(kit::Color::black()));
            return ad;
        };
        auto alone = buildAfter("");
        ASSERT_EQ(elements(*alone).size(), 1u);
        auto element = std::dynamic_pointer_cast<VelmoFlexAdViewProtocol>(elements(*alone)[0]);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->containerView() == alone->containerView(), c.timedByTheContainer);
        auto afterTheBudget = buildAfter(budgetFilled);
        EXPECT_EQ(elements(*afterTheBudget).size(), c.spendsDrawingBudget ? 1u : 2u);
    }
}

// With kMaxElements + 10 entries, only kMaxElements are kept. Sides of 1e30 and -1e30 are clamped
// to kMaxViewSide in size; abs is used because the height's sign is not checked.
TEST_F(VelmoFlexAdBuilderTest, HostileMarkupStaysWithinItsCaps) {
    std::string many = R"({"v": [)";
    for (size_t i = 0; i < VelmoFlexAd::kMaxElements + 10; ++i) {
        many += std::string(i ? "," : "") + R"({"t": "P", "f": [0, 0, 1e30, -1e30]})";
    }
    many += "]}";
    auto ad = build(many);
    ASSERT_EQ(elements(*ad).size(), VelmoFlexAd::kMaxElements);
    EXPECT_EQ(elements(*ad)[0]->frame().width(), VelmoFlexAd::kMaxViewSide);
    EXPECT_EQ(std::abs(elements(*ad)[0]->frame().height()), VelmoFlexAd::kMaxViewSide);

    // Drawn area beyond the budget: four labels of 4096 × 1024 fill it; the fifth is skipped,
    // while plain views, which draw nothing of their own, still come.
    auto large = build(R"({"v": [
        {"t": "l", "f": [0, 0, 4096, 1024]}, {"t": "l", "f": [0, 0, 4096, 1024]},
        {"t": "bg", "f": [0, 0, 4096, 1024]}, {"t": "l", "f": [0, 0, 4096, 1024]},
        {"t": "l", "f": [0, 0, 1, 1]}, {"t": "P", "f": [0, 0, 4096, 4096]}]})");
    // Four drawing elements of 4096 × 1024 together equal one 4096 × 4096 budget. The fifth, even
    // at 1 × 1, is skipped. The plain view is still added, giving five.
    EXPECT_EQ(elements(*large).size(), 5u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VelmoPlainView>(elements(*large)[4]));

    // Keyframes beyond the ad's value budget: the element comes without its animation.
    std::string frames = "0";
    for (size_t i = 1; i < VelmoFlexAd::kMaxKeyframes; ++i) {
        frames += ",0";
    }
    std::string animated =
        R"({"t": "P", "a": [{"t": "K", "kp": "opacity", "vt": "F", "vs": [)" + frames + "]}]}";
    std::string manyAnimated = R"({"v": [)" + animated;
    // The test counts each animation as kMaxKeyframes + 2 values. So fitting of them fit, and the
    // first plus fitting more gives fitting + 1 elements. All are kept, but the last has lost its
    // animation.
    size_t fitting = VelmoFlexAd::kMaxAnimationValues / (VelmoFlexAd::kMaxKeyframes + 2);
    for (size_t i = 0; i < fitting; ++i) {
        manyAnimated += "," + animated;
    }
    auto heavy = build(manyAnimated + "]}");
    ASSERT_EQ(elements(*heavy).size(), fitting + 1);
    auto first = std::dynamic_pointer_cast<VelmoPlainView>(elements(*heavy).front());
    auto last = std::dynamic_pointer_cast<VelmoPlainView>(elements(*heavy).back());
    EXPECT_TRUE(first->animation());
    EXPECT_FALSE(last->animation());

    std::string assets = R"({"$": {)";
    // Indices 0 through kMaxAssets give one asset over the cap. The ad fails with code -1 before
    // any fetch starts.
    for (size_t i = 0; i <= VelmoFlexAd::kMaxAssets; ++i) {
        assets += (i ? ",\"" : "\"") + std::to_string(i) + R"(": {"u": "u"})";
    }
    assets += "}}";
    build(assets);
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0].code, -1);
    EXPECT_TRUE(fetcher.fetches.empty());

    std::string pages = R"({"t": "p", "p": [)";
    // A scroller with kMaxPagesPerScroller + 5 pages is kept, but its page control shows only
    // kMaxPagesPerScroller pages.
    for (size_t i = 0; i < VelmoFlexAd::kMaxPagesPerScroller + 5; ++i) {
        pages += std::string(i ? "," : "") + "{}";
    }
    pages += "]}";
    auto scrollerAd = build(R"({"v": [)" + pages + "]}");
    auto scroller = std::dynamic_pointer_cast<VelmoPagingScrollView>(elements(*scrollerAd)[0]);
    EXPECT_EQ(scroller->pageControl()->numberOfPages(),
              static_cast<int>(VelmoFlexAd::kMaxPagesPerScroller));
}

}  // namespace

}  // namespace velmo
