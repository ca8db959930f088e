#pragma once

/// \file
/// What a screen reader and the keyboard see of the screen: each visible view describes the
/// elements a user can read or act on (a role, a name, states, the frame and the action a tap
/// would run), and `AccessibilityTree` gathers them for the windows on screen in screen points.
/// A host mirrors the tree into its platform's accessibility API; `KeyboardFocus` walks its
/// actionable elements. Elements are values made afresh on every request; they refer to their
/// view weakly. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class View;
class Window;

/// What an element is to a screen reader.
enum class AccessibilityRole { Button, TabList, Tab, AlertDialog, Label, Entry, List, ListItem };

/// The role's name in the event log ("button", "tab-list", "tab", "alert", "label", "entry",
/// "list", "list-item").
std::string_view accessibilityRoleName(AccessibilityRole role);

/// One thing a user can read or act on.
struct AccessibilityElement {
    AccessibilityRole role = AccessibilityRole::Label;  ///< What the element is.
    std::string name;                                   ///< What a screen reader calls it.
    /// An alert's message; an entry's text.
    std::string description;
    /// In the describing view's bounds; screen points once in the tree.
    Rect frame;
    bool selected = false;  ///< A selected tab, for one.
    bool enabled = true;    ///< False while the element refuses actions.
    /// What a tap on the element does; empty for elements that only show something.
    std::function<void()> action;
    std::vector<AccessibilityElement> children;  ///< The elements inside this one.

    ///@{
    /// Set by the tree: the view that described the element and the element's place among that
    /// view's elements (depth first), which together name it across rebuilds.
    std::weak_ptr<View> view;
    int part = 0;
    ///@}

    /// An element with these; the other fields at their defaults.
    static AccessibilityElement make(AccessibilityRole role, std::string name, Rect frame,
                                     std::function<void()> action = {});

    /// True when the element has an action and is enabled.
    bool isActionable() const { return action && enabled; }
};

/// What a view describes: its elements, and whether its subviews describe theirs after them
/// (a view that draws its content itself speaks for its subviews).
struct AccessibilityContent {
    std::vector<AccessibilityElement> elements;  ///< The view's own elements.
    bool includesSubviews = false;               ///< The subviews' elements follow.
};

/// Gathers the elements of the windows on screen.
class AccessibilityTree {
  public:
    /// The elements of one window, each level in reading order (top to bottom, then left to
    /// right).
    static std::vector<AccessibilityElement> ofWindow(const std::shared_ptr<Window>& window);
    /// The elements of every window on screen, back to front.
    static std::vector<AccessibilityElement> onScreen();
    /// The actionable elements of `elements` and their children, in reading order (top to bottom,
    /// then left to right).
    static std::vector<AccessibilityElement> actionableInReadingOrder(
        const std::vector<AccessibilityElement>& elements);
};

}  // namespace kit
