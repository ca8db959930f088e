#pragma once

/// \file
/// The Velmo banner widget for GTK 4, with a C interface: a GtkWidget that an application puts
/// anywhere in its widget tree. It shows one Velmo ad view (320 x 48 points) at the widget's
/// scale, turns the pointer into taps and, while it has the keyboard focus, keys into the ad's
/// input, and runs the ad client on the application's GLib main context: no loop or thread of
/// its own. Landing pages open in a modal window of their own (320 x 480), transient for the
/// widget's window; alerts and action sheets show there too. Any number of widgets may live in
/// one process. Main thread only, with GLib's default main context.
///
/// What the application hears comes as GObject signals on the widget (a C++ application may
/// give a whole `velmo::VelmoDelegate` instead, see `BannerWidget.h`):
/// - "ad-received" (no arguments): the widget's first ad arrived.
/// - "ad-failed" (const char* kind, int code, const char* description): an ad request failed;
///   kind is "no-ad", "network", "http-status", "malformed-answer" or "creative".
/// - "landing-page-opened" and "landing-page-closed" (no arguments): the window of landing
///   pages (and alerts) opened over this widget's window, or closed.

#include <gtk/gtk.h>

G_BEGIN_DECLS

/// The GType of the banner widget.
#define VELMO_TYPE_BANNER_WIDGET (velmo_banner_widget_get_type())
/// The banner widget: a final GtkWidget subclass (VelmoBannerWidget).
G_DECLARE_FINAL_TYPE(VelmoBannerWidget, velmo_banner_widget, VELMO, BANNER_WIDGET, GtkWidget)

/// Makes a banner widget that asks for ads under a publisher identifier. The first request goes
/// out when the widget is first shown; by then the application's identity must be set
/// (velmo_banner_set_application_identity), else the widget takes it from the default
/// GApplication.
/// \param publisher_id the publisher identifier the ad network gave the application.
/// \return a new floating GtkWidget.
GtkWidget* velmo_banner_widget_new(const char* publisher_id);

/// Asks for test ads (which are not billed) instead of real ones, from the next request on.
/// \param widget the banner widget.
/// \param test_mode TRUE for test ads.
void velmo_banner_widget_set_test_mode(VelmoBannerWidget* widget, gboolean test_mode);

/// Whether the widget has received its first ad.
/// \param widget the banner widget.
/// \return TRUE once an ad arrived.
gboolean velmo_banner_widget_has_ad(VelmoBannerWidget* widget);

/// Gives the ad client the application's identity, which every ad request and the user agent
/// carry. Call it once, before the first banner widget is shown; without it the widgets use the
/// default GApplication's identifier as identifier and name, and version "0".
/// \param identifier the reverse-DNS application identifier ("com.example.App").
/// \param name the name people see.
/// \param version the application's version.
void velmo_banner_set_application_identity(const char* identifier, const char* name,
                                           const char* version);

/// Chooses the ad server of every banner of the process: the endpoint URL that ad requests go
/// to and the base URL of the static content (images, pages). NULL or "" keeps the built-in
/// one.
/// \param endpoint the ad server endpoint ("http://127.0.0.1:8080"; "/ad_source.php" is added
///        when the URL has no path).
/// \param static_content_base the base URL of the static content.
void velmo_banner_set_ad_server(const char* endpoint, const char* static_content_base);

G_END_DECLS
