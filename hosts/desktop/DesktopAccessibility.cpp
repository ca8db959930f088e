#include "hosts/desktop/DesktopAccessibility.h"

#include <algorithm>
#include <functional>
#include <string>

namespace desktop {

namespace {

// What a stand-in shows, kept on it so that only changes reach GTK (each change is an event on
// the bus).
struct Mirrored {
    // The defaults match the state `makeStandIn` leaves the widget in (empty label, action
    // disabled), so the first `update` sends only what differs.
    kit::AccessibilityRole role = kit::AccessibilityRole::Label;
    std::string name;
    std::string description;
    kit::Rect frame;  // in the holder's coordinates
    bool selected = false;
    bool enabled = true;
    bool actionable = false;
    // Replaced on every `update` without comparison, since callables cannot be compared.
    std::function<void()> action;
};

// `mirroredOf` returns null for a widget that has no data under this key.
constexpr const char* kMirroredKey = "torvane-accessibility-element";

Mirrored* mirroredOf(GtkWidget* standIn) {
    return static_cast<Mirrored*>(g_object_get_data(G_OBJECT(standIn), kMirroredKey));
}

// The instance has no fields of its own; all its state lives in the `Mirrored` object data.
struct TorvaneAccessibleElement {
    GtkWidget parent;
};
struct TorvaneAccessibleElementClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(TorvaneAccessibleElement, torvane_accessible_element, GTK_TYPE_WIDGET)

void torvane_accessible_element_init(TorvaneAccessibleElement*) {}

void disposeStandIn(GObject* object) {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
        gtk_widget_unparent(child);
    }
    G_OBJECT_CLASS(torvane_accessible_element_parent_class)->dispose(object);
}

void activateStandIn(GtkWidget* standIn, const char*, GVariant*) {
    Mirrored* mirrored = mirroredOf(standIn);
    if (mirrored && mirrored->actionable) {
        // A copy: the action may change what the stand-in mirrors.
        auto action = mirrored->action;
        // Running a copy keeps the callable alive even if `mirrored->action` is reassigned while
        // it runs.
        action();
    }
}

void torvane_accessible_element_class_init(TorvaneAccessibleElementClass* elementClass) {
    G_OBJECT_CLASS(elementClass)->dispose = disposeStandIn;
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(elementClass);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_FIXED_LAYOUT);
    gtk_widget_class_install_action(widgetClass, DesktopAccessibility::kActivateAction, nullptr,
                                    activateStandIn);
}

GtkAccessibleRole gtkRole(kit::AccessibilityRole role) {
    switch (role) {
        case kit::AccessibilityRole::Button:
            return GTK_ACCESSIBLE_ROLE_BUTTON;
        case kit::AccessibilityRole::TabList:
            return GTK_ACCESSIBLE_ROLE_TAB_LIST;
        case kit::AccessibilityRole::Tab:
            return GTK_ACCESSIBLE_ROLE_TAB;
        case kit::AccessibilityRole::AlertDialog:
            return GTK_ACCESSIBLE_ROLE_ALERT_DIALOG;
        case kit::AccessibilityRole::Label:
            return GTK_ACCESSIBLE_ROLE_LABEL;
        case kit::AccessibilityRole::Entry:
            return GTK_ACCESSIBLE_ROLE_SEARCH_BOX;
        case kit::AccessibilityRole::List:
            return GTK_ACCESSIBLE_ROLE_LIST;
        case kit::AccessibilityRole::ListItem:
            return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
    }
    // Reached only for a value outside the listed roles.
    return GTK_ACCESSIBLE_ROLE_GENERIC;
}

// A stand-in for an element of `role` (a role is fixed when a widget is made), showing nothing.
GtkWidget* makeStandIn(kit::AccessibilityRole role) {
    auto* standIn = GTK_WIDGET(g_object_new(torvane_accessible_element_get_type(),
                                            "accessible-role", gtkRole(role), nullptr));
    gtk_widget_set_can_target(standIn, FALSE);
    gtk_widget_set_focusable(standIn, FALSE);
    // An empty label rather than GTK's default name, the type's.
    gtk_accessible_update_property(GTK_ACCESSIBLE(standIn), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    auto* mirrored = new Mirrored;
    mirrored->role = role;
    // The record lives exactly as long as the widget; the destroy notify deletes it.
    g_object_set_data_full(G_OBJECT(standIn), kMirroredKey, mirrored,
                           [](gpointer data) { delete static_cast<Mirrored*>(data); });
    // Disabled from the start, which matches `actionable` being false in a new record.
    gtk_widget_action_set_enabled(standIn, DesktopAccessibility::kActivateAction, FALSE);
    return standIn;
}

// Moves `standIn` to `frame` of its holder (a GtkFixed or a stand-in, both laid out by a
// GtkFixedLayout).
void place(GtkWidget* standIn, GtkWidget* holder, kit::Rect frame) {
    GtkLayoutManager* layout = gtk_widget_get_layout_manager(holder);
    // Requires `standIn` to already be a child of `holder`; `mirrorInto` inserts it before calling
    // `update`.
    auto* child = GTK_FIXED_LAYOUT_CHILD(gtk_layout_manager_get_layout_child(layout, standIn));
    graphene_point_t at = GRAPHENE_POINT_INIT(float(frame.x()), float(frame.y()));
    // The layout child takes its own reference to the transform.
    GskTransform* transform = gsk_transform_translate(nullptr, &at);
    gtk_fixed_layout_child_set_transform(child, transform);
    gsk_transform_unref(transform);
    // Sizes truncate to whole points and clamp at 0, because GTK treats a negative request as
    // unset; a width of 12.7 becomes 12, and -3 becomes 0.
    gtk_widget_set_size_request(standIn, std::max(0, int(frame.width())),
                                std::max(0, int(frame.height())));
}

void update(GtkWidget* standIn, GtkWidget* holder, const kit::AccessibilityElement& element,
            kit::Rect frame) {
    Mirrored& shown = *mirroredOf(standIn);
    auto* accessible = GTK_ACCESSIBLE(standIn);
    if (shown.frame != frame) {
        shown.frame = frame;
        place(standIn, holder, frame);
    }
    if (shown.name != element.name) {
        shown.name = element.name;
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       element.name.c_str(), -1);
    }
    if (shown.description != element.description) {
        shown.description = element.description;
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       element.description.c_str(), -1);
    }
    if (shown.selected != element.selected) {
        shown.selected = element.selected;
        gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED,
                                    gboolean(element.selected), -1);
    }
    if (shown.enabled != element.enabled) {
        shown.enabled = element.enabled;
        // GTK has a disabled state, not an enabled one, so the value is inverted.
        gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_DISABLED,
                                    gboolean(!element.enabled), -1);
    }
    if (shown.actionable != element.isActionable()) {
        shown.actionable = element.isActionable();
        gtk_widget_action_set_enabled(standIn, DesktopAccessibility::kActivateAction,
                                      shown.actionable);
    }
    shown.action = element.action;
}

// Makes the stand-ins in `holder` mirror `elements`, whose frames are screen points; `origin` is
// the holder's top left corner on the screen. A stand-in of the right role is kept, else replaced.
void mirrorInto(GtkWidget* holder, kit::Point origin,
                const std::vector<kit::AccessibilityElement>& elements) {
    GtkWidget* standIn = gtk_widget_get_first_child(holder);
    for (const auto& element : elements) {
        GtkWidget* next = standIn ? gtk_widget_get_next_sibling(standIn) : nullptr;
        if (!standIn || mirroredOf(standIn)->role != element.role) {
            GtkWidget* made = makeStandIn(element.role);
            gtk_widget_insert_before(made, holder, standIn);
            if (standIn) {
                gtk_widget_unparent(standIn);
            }
            standIn = made;
        }
        // Screen frames become holder coordinates: an element at (50, 100) under a holder whose
        // origin is (40, 90) is placed at (10, 10).
        update(standIn, holder, element, element.frame.offsetBy(-origin.x, -origin.y));
        // Child frames are also screen points, so the element's own screen origin becomes the
        // holder origin for them.
        mirrorInto(standIn, element.frame.origin, element.children);
        standIn = next;
    }
    while (standIn) {
        GtkWidget* next = gtk_widget_get_next_sibling(standIn);
        gtk_widget_unparent(standIn);
        standIn = next;
    }
}

size_t countStandIns(GtkWidget* holder) {
    size_t count = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(holder); child;
         child = gtk_widget_get_next_sibling(child)) {
        count += 1 + countStandIns(child);
    }
    return count;
}

}  // namespace

void DesktopAccessibility::mirror(const std::vector<kit::AccessibilityElement>& elements) {
    // The layer covers the window from the screen's top left, so top-level frames need no offset.
    mirrorInto(layer_, {0, 0}, elements);
}

size_t DesktopAccessibility::elementCount() const {
    return countStandIns(layer_);
}

}  // namespace desktop
