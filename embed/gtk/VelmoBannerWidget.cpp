// The banner widget: a GObject over `Banner`, which holds the widget's kit window with its ad
// view, renders it on the widget's frame clock at the widget's scale and hands pointer and keys
// to kit; and `WidgetDelegate`, the ad view's delegate, which emits the widget's signals and
// hands everything to the application's delegate when it gave one.

#include "embed/gtk/VelmoBannerWidget.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "embed/gtk/BannerScreen.h"
#include "embed/gtk/BannerWidget.h"
#include "hosts/desktop/FrameClockSource.h"
#include "hosts/desktop/GdkKeys.h"
#include "kit/core/Bundle.h"
#include "kit/ui/KeyboardFocus.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TouchRouter.h"

namespace velmo::gtk {
namespace {

// Indices into signals; SignalCount only sizes the array, so a new signal goes before it and needs
// its own g_signal_new in the class initialiser.
enum Signal { AdReceived, AdFailed, LandingPageOpened, LandingPageClosed, SignalCount };
// Filled once by velmo_banner_widget_class_init with the ids that g_signal_new returns, and shared
// by all widgets of the type.
guint signals[SignalCount];

// Emits a signal with a reference held, so a handler may drop the widget's last other one.
template <typename... Args>
void emit(GtkWidget* widget, Signal signal, Args... args) {
    // The banner's destructor sets the delegate's widget to null, so a notification that arrives
    // after the widget is disposed emits nothing.
    if (!widget) {
        return;
    }
    g_object_ref(widget);
    g_signal_emit(widget, signals[signal], 0, args...);
    g_object_unref(widget);
}

// The ad view's delegate: the widget's settings, or the application's delegate, answer; every
// notification becomes a signal of the widget first.
class WidgetDelegate final : public VelmoDelegate {
  public:
    // The signals' target. The ad view receives this delegate as a shared_ptr and can call it
    // after the banner is gone, which is why Banner's destructor clears this pointer.
    GtkWidget* widget = nullptr;
    // Set by velmo_banner_widget_new, with an empty string for a null identifier. It is used only
    // when no application delegate is set.
    std::string publisher;
    bool testMode = false;
    // When set, it answers every question itself, and the widget's publisher and testMode are
    // ignored.
    std::shared_ptr<VelmoDelegate> application;
    // Becomes true on the first didReceiveAd and is never reset; velmo_banner_widget_has_ad reads
    // it.
    bool receivedAd = false;

    // Without an application delegate, an empty publisher still yields an engaged optional holding
    // "", not nullopt.
    std::optional<std::string> publisherId() override {
        return application ? application->publisherId() : publisher;
    }
    void didReceiveAd(VelmoView& view) override {
        receivedAd = true;
        emit(widget, AdReceived);
        if (application) {
            application->didReceiveAd(view);
        }
    }
    // No signal here: "ad-failed" is emitted only from the variant that carries an error.
    void didFailToReceiveAd(VelmoView& view) override {
        if (application) {
            application->didFailToReceiveAd(view);
        }
    }
    void didFailToReceiveAdWithError(VelmoView& view, const VelmoAdError& error) override {
        // The temporary string lives until the end of the full expression, so its c_str stays
        // valid for the whole synchronous emission.
        emit(widget, AdFailed, std::string(nameOfAdErrorKind(error.kind)).c_str(), error.code,
             error.description.c_str());
        if (application) {
            application->didFailToReceiveAdWithError(view, error);
        }
    }
    std::optional<bool> useTestAd() override {
        if (application) {
            return application->useTestAd();
        }
        // False maps to nullopt rather than an engaged false, so a widget that never enabled test
        // mode gives no answer.
        return testMode ? std::optional(true) : std::nullopt;
    }
    void willPresentWebView() override { forward(&VelmoDelegate::willPresentWebView); }
    void didDismissWebView() override { forward(&VelmoDelegate::didDismissWebView); }
    void willPresentModalCanvas() override { forward(&VelmoDelegate::willPresentModalCanvas); }
    void didDismissModalCanvas() override { forward(&VelmoDelegate::didDismissModalCanvas); }

// Without an application delegate, each of these settings answers nullopt, so a widget made from C
// gives no colours, targeting or endpoint.
#define VELMO_FORWARD(Type, name)                                \
    Type name() override {                                       \
        return application ? application->name() : std::nullopt; \
    }
    VELMO_FORWARD(std::optional<std::optional<kit::Color>>, adBackgroundColor)
    VELMO_FORWARD(std::optional<std::optional<kit::Color>>, primaryTextColor)
    VELMO_FORWARD(std::optional<std::optional<kit::Color>>, secondaryTextColor)
    VELMO_FORWARD(std::optional<bool>, useGraySpinner)
    VELMO_FORWARD(std::optional<bool>, mayAskForLocation)
    VELMO_FORWARD(std::optional<std::optional<VelmoCoordinate>>, location)
    VELMO_FORWARD(std::optional<std::string>, testAdAction)
    VELMO_FORWARD(std::optional<std::string>, postalCode)
    VELMO_FORWARD(std::optional<std::string>, areaCode)
    VELMO_FORWARD(std::optional<std::string>, gender)
    VELMO_FORWARD(std::optional<double>, dateOfBirth)
    VELMO_FORWARD(std::optional<std::string>, keywords)
    VELMO_FORWARD(std::optional<std::string>, searchString)
    VELMO_FORWARD(std::optional<std::optional<kit::Color>>, embeddedWebViewTintColor)
    VELMO_FORWARD(std::optional<int>, embeddedWebViewBarStyle)
    VELMO_FORWARD(std::optional<std::string>, adserverEndpoint)
#undef VELMO_FORWARD

  private:
    // These notifications have no widget signal, so they reach only the application's delegate.
    void forward(void (VelmoDelegate::*notify)()) {
        if (application) {
            (application.get()->*notify)();
        }
    }
};

// The banner's fixed size in points. velmoBannerMeasure repeats 320 and 48 by hand, so the two
// must change together.
constexpr kit::Rect kBannerFrame{{0, 0}, {320, 48}};

// Without an identity of the application's own, the default GApplication's identifier.
void takeIdentityFromApplication() {
    // An identity set earlier, for example through velmo_banner_set_application_identity, is kept.
    if (kit::Bundle::hasApplicationIdentity()) {
        return;
    }
    GApplication* application = g_application_get_default();
    const char* id = application ? g_application_get_application_id(application) : nullptr;
    // With no default GApplication, or one without an id, the identity stays unset.
    if (id) {
        const char* name = g_get_application_name();
        // With id "com.example.BannerDemo" and no application name, both the identifier and the
        // name become that id, with version "0".
        kit::Bundle::setApplicationIdentity({id, name ? name : id, "0"});
    }
}

}  // namespace

// One widget's banner: its kit window and ad view, its frames and its input.
class Banner final : public ScreenBanner {
  public:
    // Members are initialised in declaration order, so the shared screen is acquired before the
    // kit window and the delegate are made.
    explicit Banner(GtkWidget* widget)
        : widget_(widget),
          screen_(BannerScreen::acquire()),
          window_(kit::Window::create(kBannerFrame)),
          delegate_(std::make_shared<WidgetDelegate>()) {
        delegate_->widget = widget;
        window_->setBackgroundColor(kit::Color::clear());
        window_->setOpaque(false);
        // The window stays hidden and transparent until the widget is mapped.
        window_->setHidden(true);
        // Safe because the pacer dies with the banner, before the widget.
        pacer_ = std::make_unique<kit::FramePacer>(
            [this] { render(); }, std::make_unique<desktop::FrameClockSource>(widget));
        // This comes after the pacer is made, because the screen calls requestRender on its
        // banners and that goes through pacer_.
        screen_->add(*this);
    }
    ~Banner() override {
        // The widget pointer is cleared first, so notifications raised during the teardown below
        // emit no signals on a widget being disposed.
        delegate_->widget = nullptr;
        // The banner leaves the screen before the pacer is reset, so the screen cannot reach
        // requestRender on a null pacer.
        screen_->remove(*this);
        pacer_.reset();
        window_->setHidden(true);
        // view_ is null if the widget was never mapped.
        if (view_) {
            view_->removeFromSuperview();
        }
    }

    WidgetDelegate& delegate() { return *delegate_; }
    const std::shared_ptr<VelmoView>& view() const { return view_; }
    const kit::Window& kitWindow() const override { return *window_; }
    GtkWidget* widget() const override { return widget_; }
    void requestRender() override { pacer_->requestRender(); }
    void landingWindowChanged(bool open) override {
        emit(widget_, open ? LandingPageOpened : LandingPageClosed);
    }

    // The widget is on screen: the ad view asks for its first ad then, and runs while shown.
    void mapped() {
        // Only the first map creates the ad view, which makes the first ad request. The identity
        // is filled in just before that, because the header requires it by the first request.
        if (!view_) {
            takeIdentityFromApplication();
            view_ = VelmoView::requestAdWithDelegate(delegate_);
            window_->addSubview(view_);
        }
        window_->makeVisible();
        pacer_->setRunning(true);
        // Asks for a frame right away instead of waiting for the next request.
        pacer_->requestRender();
    }
    // The ad view is kept, so mapping the widget again resumes the same view without a new first
    // request.
    void unmapped() {
        window_->setHidden(true);
        pacer_->setRunning(false);
    }

    void snapshot(GtkSnapshot* snapshot) {
        // Until the first render, the widget draws nothing.
        if (!frame_) {
            return;
        }
        // For a widget of 400 x 60, the origin is (40, 6) and a 320 x 48 rectangle is painted
        // there.
        kit::Point origin = offset();
        graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(float(origin.x), float(origin.y), float(kBannerFrame.width()),
                               float(kBannerFrame.height()));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        cairo_set_source_surface(cr, frame_.get(), origin.x, origin.y);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    void touch(kit::TouchPhase phase, kit::Point point) {
        // A press takes GTK's focus and makes this banner key, so its keys and landing pages
        // belong to it.
        if (phase == kit::TouchPhase::Began) {
            gtk_widget_grab_focus(widget_);
            makeKey();
        }
        kit::Point origin = offset();
        // Converts from widget coordinates to kit's screen coordinates. With the origin at (40, 6)
        // and the window at (0, 0), the point (50, 10) becomes (10, 4).
        touches_.deliver(phase, {point.x - origin.x + window_->frame().x(),
                                 point.y - origin.y + window_->frame().y()});
    }
    bool key(guint keyval, GdkModifierType state) {
        auto chord = desktop::chordFromGdk(keyval, state);
        // Tab stays GTK's: it moves the focus between the application's widgets.
        if (!chord || chord->name == kit::KeyName::Tab) {
            return false;
        }
        makeKey();
        // Return or Space with nothing focused yet go to the ad's first element.
        bool activation = chord->name == kit::KeyName::Return || chord->name == kit::KeyName::Space;
        // The Tab press moves kit's focus to the first element, and the Return or Space that
        // follows activates it.
        if (activation && !kit::KeyboardFocus::focusedElement()) {
            kit::KeyboardFocus::pressKey({kit::KeyName::Tab, 0, kit::NoModifier});
        }
        // The result tells GTK whether kit used the key; TRUE stops GTK's own handling.
        return kit::KeyboardFocus::pressKey(*chord);
    }
    // The keyboard focus enters the widget: its keys go to the banner's window.
    void focused() { makeKey(); }

  private:
    void makeKey() {
        // The screen is told first, so a landing window opened by this key or touch is transient
        // for this banner's GTK window.
        screen_->touched(*this);
        window_->makeKeyAndVisible();
    }
    // Where the banner is drawn in the widget: centred in what the widget was given.
    kit::Point offset() const {
        // Flooring keeps the banner on whole points, and max keeps it at 0 when the widget is
        // smaller. A width of 321 gives floor(0.5) = 0.
        return {
            std::max(0.0, std::floor((gtk_widget_get_width(widget_) - kBannerFrame.width()) / 2)),
            std::max(0.0,
                     std::floor((gtk_widget_get_height(widget_) - kBannerFrame.height()) / 2))};
    }
    void render() {
        // The pacer calls this on the widget's frame clock. The window is rendered at the widget's
        // scale factor, and the queued draw lets snapshot paint the new surface.
        frame_ = kit::Screen::main().renderWindow(*window_, gtk_widget_get_scale_factor(widget_));
        gtk_widget_queue_draw(widget_);
    }

    GtkWidget* widget_;
    std::shared_ptr<BannerScreen> screen_;
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<WidgetDelegate> delegate_;
    std::shared_ptr<VelmoView> view_;
    std::unique_ptr<kit::FramePacer> pacer_;
    kit::TouchRouter touches_;
    kit::CairoSurface frame_;
};

}  // namespace velmo::gtk

struct _VelmoBannerWidget {
    GtkWidget parent_instance;
    // Owned: created in init, deleted in dispose and null afterwards.
    velmo::gtk::Banner* banner;
    // GtkGestureDrag reports only offsets after drag-begin, so the start point is stored to
    // rebuild absolute points.
    double dragStartX;
    double dragStartY;
};

G_DEFINE_FINAL_TYPE(VelmoBannerWidget, velmo_banner_widget, GTK_TYPE_WIDGET)

namespace {

// No null check: this is valid only between init and dispose, which is why unmap tests banner
// itself.
velmo::gtk::Banner& bannerOf(gpointer widget) {
    return *VELMO_BANNER_WIDGET(widget)->banner;
}

void onDragBegin(GtkGestureDrag*, double x, double y, gpointer widget) {
    auto* self = VELMO_BANNER_WIDGET(widget);
    self->dragStartX = x;
    self->dragStartY = y;
    bannerOf(widget).touch(kit::TouchPhase::Began, {x, y});
}

void onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer widget) {
    auto* self = VELMO_BANNER_WIDGET(widget);
    bannerOf(widget).touch(kit::TouchPhase::Moved, {self->dragStartX + dx, self->dragStartY + dy});
}

void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer widget) {
    auto* self = VELMO_BANNER_WIDGET(widget);
    bannerOf(widget).touch(kit::TouchPhase::Ended, {self->dragStartX + dx, self->dragStartY + dy});
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                      gpointer widget) {
    return bannerOf(widget).key(keyval, state);
}

void onFocusEnter(GtkEventControllerFocus*, gpointer widget) {
    bannerOf(widget).focused();
}

void connectInput(GtkWidget* widget) {
    GtkGesture* drag = gtk_gesture_drag_new();
    // Only the primary button produces touches.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    // Safe because the controllers die with the widget.
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), widget);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), widget);
    g_signal_connect(drag, "drag-end", G_CALLBACK(onDragEnd), widget);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), widget);
    gtk_widget_add_controller(widget, keys);
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(onFocusEnter), widget);
    gtk_widget_add_controller(widget, focus);
}

// The minimum and natural sizes are both fixed at 320 x 48, whatever the for-size.
void velmoBannerMeasure(GtkWidget*, GtkOrientation orientation, int, int* minimum, int* natural,
                        int*, int*) {
    *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? 320 : 48;
}

}  // namespace

static void velmo_banner_widget_init(VelmoBannerWidget* self) {
    // Made in init, so velmo_banner_widget_new can write the delegate's publisher as soon as
    // g_object_new returns.
    self->banner = new velmo::gtk::Banner(GTK_WIDGET(self));
    gtk_widget_set_focusable(GTK_WIDGET(self), TRUE);
    // Screen readers hear what the widget is; the ad's own elements are not mirrored.
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Advertisement", -1);
    connectInput(GTK_WIDGET(self));
}

static void velmo_banner_widget_dispose(GObject* object) {
    auto* self = VELMO_BANNER_WIDGET(object);
    // Dispose can run more than once; exchange leaves null, so a later run deletes nothing.
    delete std::exchange(self->banner, nullptr);
    G_OBJECT_CLASS(velmo_banner_widget_parent_class)->dispose(object);
}

static void velmo_banner_widget_class_init(VelmoBannerWidgetClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = velmo_banner_widget_dispose;
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = velmoBannerMeasure;
    widgetClass->map = [](GtkWidget* widget) {
        // The parent's map runs first, so the widget is mapped before the ad view starts and its
        // frames are requested.
        GTK_WIDGET_CLASS(velmo_banner_widget_parent_class)->map(widget);
        bannerOf(widget).mapped();
    };
    widgetClass->unmap = [](GtkWidget* widget) {
        // Unmap can still run after dispose has deleted the banner.
        if (VELMO_BANNER_WIDGET(widget)->banner) {
            bannerOf(widget).unmapped();
        }
        GTK_WIDGET_CLASS(velmo_banner_widget_parent_class)->unmap(widget);
    };
    widgetClass->snapshot = [](GtkWidget* widget, GtkSnapshot* snapshot) {
        bannerOf(widget).snapshot(snapshot);
    };
    // The whole widget is exposed as a single button to assistive technology.
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_BUTTON);
    gtk_widget_class_set_css_name(widgetClass, "velmo-banner");

    using velmo::gtk::signals;
    signals[velmo::gtk::AdReceived] =
        g_signal_new("ad-received", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
    // The kind string, code and description, in the order that didFailToReceiveAdWithError passes
    // them.
    signals[velmo::gtk::AdFailed] =
        g_signal_new("ad-failed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                     nullptr, G_TYPE_NONE, 3, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING);
    signals[velmo::gtk::LandingPageOpened] =
        g_signal_new("landing-page-opened", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
    signals[velmo::gtk::LandingPageClosed] =
        g_signal_new("landing-page-closed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
}

GtkWidget* velmo_banner_widget_new(const char* publisher_id) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(VELMO_TYPE_BANNER_WIDGET, nullptr));
    // A null identifier becomes an empty string.
    bannerOf(widget).delegate().publisher = publisher_id ? publisher_id : "";
    return widget;
}

void velmo_banner_widget_set_test_mode(VelmoBannerWidget* widget, gboolean test_mode) {
    bannerOf(widget).delegate().testMode = test_mode;
}

gboolean velmo_banner_widget_has_ad(VelmoBannerWidget* widget) {
    return bannerOf(widget).delegate().receivedAd;
}

void velmo_banner_set_application_identity(const char* identifier, const char* name,
                                           const char* version) {
    // Null arguments become empty strings.
    kit::Bundle::setApplicationIdentity(
        {identifier ? identifier : "", name ? name : "", version ? version : ""});
}

void velmo_banner_set_ad_server(const char* endpoint, const char* static_content_base) {
    // A null argument becomes "", which the header documents as keeping the built-in server.
    velmo::VelmoView::setAdServerEndpoint(endpoint ? endpoint : "");
    velmo::VelmoView::setStaticContentBase(static_content_base ? static_content_base : "");
}

namespace velmo::gtk {

GtkWidget* newBannerWidget(std::shared_ptr<VelmoDelegate> delegate) {
    // With no publisher given, the publisher stays empty; the application delegate set next
    // answers publisherId instead.
    GtkWidget* widget = velmo_banner_widget_new(nullptr);
    bannerOf(widget).delegate().application = std::move(delegate);
    return widget;
}

std::shared_ptr<VelmoView> bannerView(VelmoBannerWidget* widget) {
    // Null until the widget is first mapped.
    return bannerOf(widget).view();
}

}  // namespace velmo::gtk
