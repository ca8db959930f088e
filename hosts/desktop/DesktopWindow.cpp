/*
 * Builds the window's layered content and turns GTK input into kit input. A fixed container holds,
 * from the bottom, the tiled screen image, a focusable drawing area that receives pointer and key
 * input, and an invisible, non-targetable accessibility layer; engine web view widgets are added
 * to the same container later by place. showScreen is the per-frame entry point: it hands the
 * rendered image and its damage to the tiles, places the uncovered web views, and mirrors the
 * accessibility tree. Drags become touches, and scrolls are sent at the last pointer position. A
 * key goes first to kit as a command, then to the input method when text is accepted.
 * afterNextPaint, capturePainted and compose let callers wait for, or read back, what was painted.
 */
#include "hosts/desktop/DesktopWindow.h"

#include <cmath>
#include <optional>
#include <utility>

#include "hosts/desktop/DesktopWebView.h"
#include "hosts/desktop/GdkKeys.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/WebViewPlacement.h"

namespace desktop {

namespace {

// The whole points a web view placed at `frame` covers: it is sized in whole points.
kit::Rect placedFrame(const kit::Rect& frame) {
    // Rounds the edges inward, with width and height truncated to whole points as place does.
    // Example: x = 10.4 and width = 100.7 give left 11, right floor(10.4 + 100) = 110, and width
    // 99. An empty result clamps to 0.
    double left = std::ceil(frame.x()), top = std::ceil(frame.y());
    double right = std::floor(frame.x() + int(frame.width()));
    double bottom = std::floor(frame.y() + int(frame.height()));
    return kit::Rect::make(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

}  // namespace

DesktopWindow::Input DesktopWindow::kitInput(kit::TouchRouter& touches,
                                             std::function<void()> closed) {
    // The router is captured by reference, so it must outlive this window's input callbacks.
    return {
        .touch = [&touches](kit::TouchPhase phase,
                            kit::Point point) { touches.deliver(phase, point); },
        .scroll = [&touches](kit::Point point, kit::Point delta) { touches.scroll(point, delta); },
        .key = [](const kit::KeyChord& chord) { return kit::KeyboardFocus::pressKey(chord); },
        .isCommand =
            [](const kit::KeyChord& chord) { return kit::KeyboardFocus::isCommand(chord); },
        .acceptsText = [] { return kit::TextInput::target() != nullptr; },
        .text = [](const std::string& text) { return kit::TextInput::insertText(text); },
        .closed = std::move(closed),
    };
}

DesktopWindow::DesktopWindow(GtkWindow* toplevel, kit::Size screenSize, Input input)
    : screenSize_(screenSize), input_(std::move(input)) {
    // The screen size is truncated to whole pixels, and the window is not resizable, so the layers
    // keep this size.
    int width = int(screenSize.width);
    int height = int(screenSize.height);
    window_ = GTK_WIDGET(toplevel);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);

    layers_ = gtk_fixed_new();
    gtk_widget_set_size_request(layers_, width, height);
    // Clipping cuts off web views placed partly outside the screen.
    gtk_widget_set_overflow(layers_, GTK_OVERFLOW_HIDDEN);
    gtk_window_set_child(GTK_WINDOW(window_), layers_);

    tiles_ = std::make_unique<TiledScreen>(screenSize);
    gtk_fixed_put(GTK_FIXED(layers_), tiles_->widget(), 0, 0);

    drawingArea_ = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(drawingArea_), width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(drawingArea_), height);
    // Focusable so a drag can give it keyboard focus; it is also the input method's client widget.
    gtk_widget_set_focusable(drawingArea_, TRUE);
    gtk_fixed_put(GTK_FIXED(layers_), drawingArea_, 0, 0);

    accessibilityLayer_ = gtk_fixed_new();
    gtk_widget_set_size_request(accessibilityLayer_, width, height);
    // Invisible and not a pointer target, so input goes to the widgets below; DesktopAccessibility
    // fills it.
    gtk_widget_set_can_target(accessibilityLayer_, FALSE);
    gtk_widget_set_opacity(accessibilityLayer_, 0);
    gtk_fixed_put(GTK_FIXED(layers_), accessibilityLayer_, 0, 0);
    accessibility_ = std::make_unique<DesktopAccessibility>(accessibilityLayer_);
    connectInput();
}

DesktopWindow::~DesktopWindow() {
    // The input method is released first. The after-paint handler is disconnected while the window
    // still exists to provide its frame clock. Destroying the toplevel then takes the controllers
    // and their handlers with it.
    g_signal_handlers_disconnect_by_data(inputMethod_, this);
    g_object_unref(inputMethod_);
    if (afterPaintHandler_) {
        g_signal_handler_disconnect(gtk_widget_get_frame_clock(window_), afterPaintHandler_);
    }
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(GTK_WINDOW(window_));
}

void DesktopWindow::connectInput() {
    GtkGesture* drag = gtk_gesture_drag_new();
    // Only the primary button drives touches.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    // Safe because the controllers die with the window, which the destructor destroys.
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(onDragEnd), this);
    gtk_widget_add_controller(drawingArea_, GTK_EVENT_CONTROLLER(drag));

    GtkEventController* scroll =
        gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(onScroll), this);
    gtk_widget_add_controller(drawingArea_, scroll);
    // Motion only records the pointer position that scroll events are sent at.
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(onPointerMotion), this);
    gtk_widget_add_controller(drawingArea_, motion);

    connectKeys();
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
}

void DesktopWindow::connectKeys() {
    inputMethod_ = gtk_im_multicontext_new();
    gtk_im_context_set_client_widget(inputMethod_, drawingArea_);
    // Safe because the destructor disconnects the input method before it goes.
    g_signal_connect(inputMethod_, "commit", G_CALLBACK(onCommit), this);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), this);
    g_signal_connect(keys, "key-released", G_CALLBACK(onKeyReleased), this);
    gtk_widget_add_controller(window_, keys);
}

void DesktopWindow::onDragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    gtk_widget_grab_focus(self->drawingArea_);
    // Later updates report offsets from this start. Example: a start at (100, 50) and an update of
    // (5, -3) give a touch at (105, 47).
    self->dragStart_ = {x, y};
    self->input_.touch(kit::TouchPhase::Began, self->dragStart_);
}

void DesktopWindow::onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->input_.touch(kit::TouchPhase::Moved, {self->dragStart_.x + dx, self->dragStart_.y + dy});
}

void DesktopWindow::onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->input_.touch(kit::TouchPhase::Ended, {self->dragStart_.x + dx, self->dragStart_.y + dy});
}

void DesktopWindow::onPointerMotion(GtkEventControllerMotion*, double x, double y, gpointer data) {
    static_cast<DesktopWindow*>(data)->pointer_ = {x, y};
}

gboolean DesktopWindow::onScroll(GtkEventControllerScroll* controller, double dx, double dy,
                                 gpointer data) {
    // A wheel notch moves as far as a short finger stroke.
    constexpr double kPointsPerWheelStep = 40;
    auto* self = static_cast<DesktopWindow*>(data);
    // Deltas in other units, such as a touchpad's, pass through unscaled; a wheel step of dy = 1
    // becomes 40 points. Returning TRUE consumes the event.
    bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    double scale = wheel ? kPointsPerWheelStep : 1;
    self->input_.scroll(self->pointer_, {dx * scale, dy * scale});
    return TRUE;
}

gboolean DesktopWindow::onCloseRequest(GtkWindow*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    if (self->input_.closed) {
        self->input_.closed();
    }
    // TRUE stops GTK from closing the window itself; the closed callback decides what happens.
    return TRUE;
}

bool DesktopWindow::filterThroughInputMethod(GtkEventController* keys) {
    GdkEvent* event = gtk_event_controller_get_current_event(keys);
    // False when there is no current event.
    return event && gtk_im_context_filter_keypress(inputMethod_, event);
}

gboolean DesktopWindow::onKeyPressed(GtkEventControllerKey* keys, guint keyval, guint,
                                     GdkModifierType state, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    auto chord = chordFromGdk(keyval, state);
    // The order is command, then input method, then plain key. A command kit did not take is not
    // retried as a key. Example: "a" with a text target is not a command, so the input method
    // takes it and commits "a" through onCommit; without a text target it goes to kit's key
    // handling.
    bool command = chord && self->input_.isCommand(*chord);
    if (command && self->input_.key(*chord)) {
        return TRUE;
    }
    // Commands nobody took may start a composition (Ctrl+Shift+U).
    if (self->input_.acceptsText() && self->filterThroughInputMethod(GTK_EVENT_CONTROLLER(keys))) {
        return TRUE;
    }
    return chord && !command && self->input_.key(*chord);
}

void DesktopWindow::onKeyReleased(GtkEventControllerKey* keys, guint, guint, GdkModifierType,
                                  gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    // Releases are fed to the input method only while text is accepted, so a composition sees
    // them.
    if (self->input_.acceptsText()) {
        self->filterThroughInputMethod(GTK_EVENT_CONTROLLER(keys));
    }
}

void DesktopWindow::onCommit(GtkIMContext*, const char* text, gpointer data) {
    static_cast<DesktopWindow*>(data)->input_.text(text);
}

void DesktopWindow::present() {
    gtk_window_present(GTK_WINDOW(window_));
    // Tells the input method it has focus whenever the window is presented.
    gtk_im_context_focus_in(inputMethod_);
}

void DesktopWindow::show(kit::CairoSurface image, const kit::Region& damage,
                         const std::vector<kit::Rect>& opaqueCovers) {
    // A different surface means a whole new image, so every tile is shown and opaqueCovers are not
    // used. The same surface re-rendered in place shows only the damage, at the surface's
    // horizontal device scale.
    if (image.get() != frame_.get()) {
        frame_ = std::move(image);
        tiles_->showAll();
        return;
    }
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(frame_.get(), &scaleX, &scaleY);
    tiles_->show(damage, scaleX, opaqueCovers);
}

void DesktopWindow::showScreen(kit::CairoSurface image, const kit::Region& damage) {
    std::vector<Placement> placements;
    // Web pages paint an opaque background: the screen under a page shown whole is hidden.
    std::vector<kit::Rect> pages;
    // Only this host's views that are not covered are placed. Only fully opaque ones become
    // covers, at their whole-point frames.
    for (const auto& shown : kit::WebViewPlacement::onScreen()) {
        auto* webView = dynamic_cast<DesktopWebView*>(shown.webView.get());
        if (webView && !shown.covered) {
            placements.push_back({webView->widget(), shown.frame, shown.alpha});
            if (shown.alpha >= 1) {
                pages.push_back(placedFrame(shown.frame));
            }
        }
    }
    // The image is shown first, then the web views are placed, then accessibility is mirrored.
    show(std::move(image), damage, pages);
    place(placements);
    mirrorAccessibility(kit::AccessibilityTree::onScreen());
}

void DesktopWindow::place(const std::vector<Placement>& placements) {
    // Only real changes are made: a move or resize asks GTK for a new layout, and the window's
    // content cannot be captured until that layout has run.
    for (const auto& placement : placements) {
        kit::Rect frame = placement.frame;
        int width = int(frame.width());
        int height = int(frame.height());
        auto placed = placed_.find(placement.widget);
        // Compared with the previous call's placements. A widget not yet in the container is put
        // at its origin, and an existing one is moved only when its origin changed.
        bool moved = placed == placed_.end() || placed->second.origin != frame.origin;
        if (gtk_widget_get_parent(placement.widget) != layers_) {
            gtk_fixed_put(GTK_FIXED(layers_), placement.widget, frame.x(), frame.y());
        } else if (moved) {
            gtk_fixed_move(GTK_FIXED(layers_), placement.widget, frame.x(), frame.y());
        }
        int oldWidth = -1;
        int oldHeight = -1;
        gtk_widget_get_size_request(placement.widget, &oldWidth, &oldHeight);
        if (oldWidth != width || oldHeight != height) {
            gtk_widget_set_size_request(placement.widget, width, height);
        }
        if (gtk_widget_get_opacity(placement.widget) != placement.alpha) {
            gtk_widget_set_opacity(placement.widget, placement.alpha);
        }
    }
    // Replaced by this call's set, so the next call compares against this frame.
    placed_.clear();
    for (const auto& placement : placements) {
        placed_[placement.widget] = placement.frame;
    }
    // A web view dropped from the placements stays in the container but is hidden; the three fixed
    // layers are always shown.
    for (GtkWidget* child = gtk_widget_get_first_child(layers_); child;
         child = gtk_widget_get_next_sibling(child)) {
        bool shown = child == tiles_->widget() || child == drawingArea_ ||
                     child == accessibilityLayer_ || placed_.count(child);
        if (gtk_widget_get_visible(child) != shown) {
            gtk_widget_set_visible(child, shown);
        }
    }
}

void DesktopWindow::afterNextPaint(std::function<void()> done) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    // Without a frame clock, as before the window is realized, `done` runs at once.
    if (!clock) {
        done();
        return;
    }
    afterPaint_.push_back(std::move(done));
    // One handler serves every queued callback.
    if (!afterPaintHandler_) {
        // Safe because the destructor disconnects the handler.
        afterPaintHandler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), this);
    }
    // A frame, without drawing anything again: what is queued is painted in it, and nothing else.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void DesktopWindow::onAfterPaint(GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    // Disconnected and emptied before the callbacks run, so a callback that calls afterNextPaint
    // again waits for the following paint, not this one.
    g_signal_handler_disconnect(clock, std::exchange(self->afterPaintHandler_, 0));
    auto callbacks = std::exchange(self->afterPaint_, {});
    for (auto& callback : callbacks) {
        callback();
    }
}

bool DesktopWindow::drawLastPainted(GtkWidget* widget, cairo_t* cr) {
    // Snapshots the widget's last painted content at its current size; returns false when there is
    // no render node to draw.
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget),
                           gtk_widget_get_height(widget));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) {
        return false;
    }
    gsk_render_node_draw(node, cr);
    gsk_render_node_unref(node);
    return true;
}

kit::CairoSurface DesktopWindow::makeContentSurface() const {
    // Sized in device pixels: an 800×600 screen at scale 2 gives a 1600×1200 image, and the factor
    // is passed to createImage as well.
    int scale = gtk_widget_get_scale_factor(window_);
    return kit::CairoSurface::createImage(int(screenSize_.width) * scale,
                                          int(screenSize_.height) * scale, scale);
}

kit::CairoSurface DesktopWindow::capturePainted() const {
    // Returns an empty surface when the layers are not mapped or have nothing painted.
    if (!gtk_widget_get_mapped(layers_)) {
        return {};
    }
    auto surface = makeContentSurface();
    kit::CairoContext cr(surface.get());
    if (!drawLastPainted(layers_, cr.get())) {
        return {};
    }
    cairo_surface_flush(surface.get());
    return surface;
}

kit::CairoSurface DesktopWindow::compose() const {
    auto surface = makeContentSurface();
    kit::CairoContext cr(surface.get());
    if (frame_) {
        // The frame is copied with SOURCE, then each mapped web view's last painted content is
        // painted over it at its frame and opacity.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), frame_.get(), 0, 0);
        cairo_paint(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    }
    for (const auto& [widget, frame] : placed_) {
        if (!gtk_widget_get_mapped(widget)) {
            continue;
        }
        cairo_save(cr.get());
        cairo_translate(cr.get(), frame.x(), frame.y());
        cairo_push_group(cr.get());
        drawLastPainted(widget, cr.get());
        cairo_pop_group_to_source(cr.get());
        cairo_paint_with_alpha(cr.get(), gtk_widget_get_opacity(widget));
        cairo_restore(cr.get());
    }
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace desktop
