#pragma once

// The GTK window that shows the device screen: tiles that paint the kit screen's image
// (`TiledScreen`, only the damaged ones again on a new frame) under a drawing area that takes the
// input, with the engine widgets of visible web views placed above it (a GtkFixed)
// at their frames. It draws only when given a new frame and hands pointer, wheel and key input to
// the owner's callbacks; keys that type text go through an input method (GtkIMMulticontext), so
// dead keys, compose sequences and input methods work. Owned by the desktop host (the
// application's window) or by the GTK banner widget's screen (the landing-page window); main
// thread only.

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/desktop/DesktopAccessibility.h"
#include "hosts/desktop/TiledScreen.h"
#include "kit/graphics/CairoHandles.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Region.h"
#include "kit/ui/KeyChord.h"
#include "kit/ui/Responder.h"
#include "kit/ui/TouchRouter.h"

namespace desktop {

class DesktopWindow {
  public:
    // A web view's widget at a screen rectangle (points) with an opacity.
    struct Placement {
        GtkWidget* widget;
        kit::Rect frame;
        double alpha;
    };
    struct Input {
        // A pointer press, drag or release at a screen point.
        std::function<void(kit::TouchPhase, kit::Point)> touch;
        // A wheel or touchpad scroll of a delta (points) at a screen point.
        std::function<void(kit::Point, kit::Point)> scroll;
        // A key press; answers whether it was taken.
        std::function<bool(const kit::KeyChord&)> key;
        // Whether a key is a command now: it goes to `key` before the input method sees it.
        std::function<bool(const kit::KeyChord&)> isCommand;
        // Whether a text field takes typing now (the input method sees the keys).
        std::function<bool()> acceptsText;
        // Text the input method composed; answers whether it was taken.
        std::function<bool(const std::string&)> text;
        // The user closed the window.
        std::function<void()> closed;
    };

    // Input that goes to kit as a host hands it over: pointer and wheel to `touches`, keys to
    // the keyboard focus, composed text to the text input; `closed` when the user closes the
    // window. `touches` must outlive the window.
    static Input kitInput(kit::TouchRouter& touches, std::function<void()> closed);

    // Fills `toplevel`, a new GtkWindow that it owns from now on and destroys with itself.
    DesktopWindow(GtkWindow* toplevel, kit::Size screenSize, Input input);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void present();
    bool isOnScreen() const { return gtk_widget_get_mapped(drawingArea_); }
    GtkWindow* window() const { return GTK_WINDOW(window_); }
    // The widget that shows the screen (the pointer's target outside web pages).
    GtkWidget* screenWidget() const { return drawingArea_; }

    // Shows the screen's image where `damage` changed with the key window's web views that
    // nothing covers placed over it, and mirrors the screen's accessibility tree: one frame of a
    // host.
    void showScreen(kit::CairoSurface image, const kit::Region& damage);
    // Shows exactly these web views at these places; every other one is hidden.
    void place(const std::vector<Placement>& placements);
    // Puts kit's elements in the window's accessibility tree (see DesktopAccessibility).
    void mirrorAccessibility(const std::vector<kit::AccessibilityElement>& elements) {
        accessibility_->mirror(elements);
    }
    const DesktopAccessibility& accessibility() const { return *accessibility_; }
    // Calls `done` after the next frame has been painted (a frame is asked for).
    void afterNextPaint(std::function<void()> done);
    // The window's content (the screen and its web pages) as GTK last painted it, in the
    // window's device pixels; a null surface when the window changed since (or is not on screen).
    kit::CairoSurface capturePainted() const;
    // The screen's current frame with the web views' last painted pictures over it, at their
    // places: the window's content without waiting for it to be painted.
    kit::CairoSurface compose() const;

    // Draws the picture GTK last painted of `widget` into `cr` at the current point; false when
    // the widget changed since.
    static bool drawLastPainted(GtkWidget* widget, cairo_t* cr);

  private:
    // Shows the screen's image where `damage` (its device pixels) changed, on the next frame,
    // except where opaque covers (points) hide it.
    void show(kit::CairoSurface image, const kit::Region& damage,
              const std::vector<kit::Rect>& opaqueCovers);
    static void onAfterPaint(GdkFrameClock* clock, gpointer self);
    static void onDragBegin(GtkGestureDrag*, double x, double y, gpointer self);
    static void onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer self);
    static void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer self);
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint keycode,
                                 GdkModifierType state, gpointer self);
    static void onKeyReleased(GtkEventControllerKey*, guint keyval, guint keycode,
                              GdkModifierType state, gpointer self);
    static void onCommit(GtkIMContext*, const char* text, gpointer self);
    static gboolean onScroll(GtkEventControllerScroll*, double dx, double dy, gpointer self);
    static void onPointerMotion(GtkEventControllerMotion*, double x, double y, gpointer self);
    // An empty picture of the window's content: the screen's size in device pixels, drawn on in
    // points.
    kit::CairoSurface makeContentSurface() const;
    void connectInput();
    void connectKeys();
    // Lets the input method see the current key event; true when it took it.
    bool filterThroughInputMethod(GtkEventController* keys);

    GtkWidget* window_ = nullptr;
    GtkWidget* layers_ = nullptr;
    std::unique_ptr<TiledScreen> tiles_;
    GtkWidget* drawingArea_ = nullptr;
    // Holds the accessibility stand-ins: above the screen, below the web views, never drawn.
    GtkWidget* accessibilityLayer_ = nullptr;
    std::unique_ptr<DesktopAccessibility> accessibility_;
    kit::Size screenSize_;
    kit::CairoSurface frame_;
    Input input_;
    std::vector<std::function<void()>> afterPaint_;
    gulong afterPaintHandler_ = 0;
    kit::Point dragStart_;
    kit::Point pointer_;
    GtkIMContext* inputMethod_ = nullptr;
    // Where each shown web view was placed last (screen points). Keys are only compared, never
    // dereferenced: a web view's widget may be gone by the next placement.
    std::map<GtkWidget*, kit::Rect> placed_;
};

}  // namespace desktop
