// Kit's elements mirrored into GTK's accessibility tree: a stand-in widget per element, with the
// element's role, at its frame, nested as the elements are, kept while its role stays, running the
// element's action. Needs a display (GTK).

#include "hosts/desktop/DesktopAccessibility.h"

#include <gtest/gtest.h>

#include "tests/support/DesktopDisplay.h"

namespace desktop {
namespace {

using kit::AccessibilityElement;
using kit::AccessibilityRole;
using kit::Rect;

// Walks the sibling list from the first child; an index past the last child yields nullptr because
// the loop stops on a null widget.
GtkWidget* child(GtkWidget* holder, int index) {
    GtkWidget* widget = gtk_widget_get_first_child(holder);
    for (int at = 0; widget && at < index; ++at) {
        widget = gtk_widget_get_next_sibling(widget);
    }
    return widget;
}

class DesktopAccessibilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This may skip the test, leaving `layer` null, which is why TearDown checks it.
        VELMO_REQUIRE_DESKTOP_DISPLAY();
        // `g_object_ref_sink` takes over the fixed container's floating reference, so the test
        // owns it and drops it in TearDown.
        layer = GTK_WIDGET(g_object_ref_sink(gtk_fixed_new()));
        mirror = std::make_unique<DesktopAccessibility>(layer);
    }
    void TearDown() override {
        // The mirror, which was given the layer, is destroyed before the layer's reference is
        // dropped.
        mirror.reset();
        if (layer) {
            g_object_unref(layer);
        }
    }

    // A banner (its action counts `taps`) and a tab list of two tabs (their actions append to
    // `selections`).
    std::vector<AccessibilityElement> firstTab(std::string bannerName) {
        // The banner spans y 383 to 431, where the tab list starts; the tabs sit at x 0 and x 80,
        // each 80 wide.
        auto banner = AccessibilityElement::make(AccessibilityRole::Button, std::move(bannerName),
                                                 Rect::make(0, 383, 320, 48), [this] { ++taps; });
        auto tabs = AccessibilityElement::make(AccessibilityRole::TabList, "Tabs",
                                               Rect::make(0, 431, 320, 49));
        // `index` is captured by value, so each tab's action appends its own number.
        for (int index = 0; index < 2; ++index) {
            tabs.children.push_back(AccessibilityElement::make(
                AccessibilityRole::Tab, "tab", Rect::make(80 * index, 431, 80, 49),
                [this, index] { selections.push_back(index); }));
        }
        return {banner, tabs};
    }
    static bool activate(GtkWidget* standIn) {
        return gtk_widget_activate_action(standIn, DesktopAccessibility::kActivateAction, nullptr);
    }

    GtkWidget* layer = nullptr;
    std::unique_ptr<DesktopAccessibility> mirror;
    int taps = 0;
    std::vector<int> selections;
};

TEST_F(DesktopAccessibilityTest, StandInsHaveTheRolesAndFramesAndRunTheActions) {
    mirror->mirror(firstTab("Advertisement: Pizza"));
    // Nested elements count too: banner, tab list and its two tabs make 4.
    EXPECT_EQ(mirror->elementCount(), 4u);
    GtkWidget* banner = child(layer, 0);
    GtkWidget* tabs = child(layer, 1);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(banner)),
              GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(tabs)),
              GTK_ACCESSIBLE_ROLE_TAB_LIST);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child(tabs, 1))),
              GTK_ACCESSIBLE_ROLE_TAB);
    int width = 0, height = 0;
    gtk_widget_get_size_request(child(tabs, 1), &width, &height);
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 49);
    EXPECT_FALSE(gtk_widget_get_can_target(banner));

    EXPECT_TRUE(activate(banner));
    EXPECT_TRUE(activate(child(tabs, 1)));
    activate(tabs);  // a tab list does nothing of its own
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(selections, std::vector<int>{1});
}

TEST_F(DesktopAccessibilityTest, AStandInStaysWhileItsRoleDoesAndGoesWithItsElement) {
    mirror->mirror(firstTab("Advertisement: Pizza"));
    GtkWidget* banner = child(layer, 0);
    mirror->mirror(firstTab("Advertisement: Pasta"));
    EXPECT_EQ(child(layer, 0), banner) << "a new name keeps the stand-in";

    auto elements = firstTab("");
    elements[0] =
        AccessibilityElement::make(AccessibilityRole::Label, "Torvane", Rect::make(0, 0, 320, 20));
    mirror->mirror(elements);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child(layer, 0))),
              GTK_ACCESSIBLE_ROLE_LABEL);
    activate(child(layer, 0));
    EXPECT_EQ(taps, 0) << "the label does not run the banner's action";
    EXPECT_EQ(mirror->elementCount(), 4u);

    mirror->mirror({});
    EXPECT_EQ(mirror->elementCount(), 0u);
}

}  // namespace
}  // namespace desktop
