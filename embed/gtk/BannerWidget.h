#pragma once

/// \file
/// The C++ face of the GTK 4 banner widget (`VelmoBannerWidget.h`): the application gives its
/// own `velmo::VelmoDelegate`, which hears what the ad client says and answers what it asks,
/// as it would for a `velmo::VelmoView` of its own.

#include <memory>

#include "adclient/core/VelmoView.h"
#include "embed/gtk/VelmoBannerWidget.h"

namespace velmo::gtk {

/// Makes a banner widget whose ad view asks `delegate` (its publisher identifier, settings and
/// targeting) and tells it what happens (ads, failures, landing pages), on the main thread from
/// GLib's main loop. The widget shares ownership of the delegate until it is finalized.
/// \param delegate the application's delegate; must not be null.
/// \return a new floating GtkWidget.
GtkWidget* newBannerWidget(std::shared_ptr<VelmoDelegate> delegate);

/// The ad view a banner widget shows; null before the widget was first shown.
/// \param widget the banner widget.
/// \return the widget's ad view, owned by the widget.
std::shared_ptr<VelmoView> bannerView(VelmoBannerWidget* widget);

/// A banner widget held by C++ code: it keeps one reference to the GtkWidget (the widget tree
/// that the application adds it to holds its own).
class BannerWidget {
  public:
    /// Makes the widget for `delegate` (see newBannerWidget).
    /// \param delegate the application's delegate; must not be null.
    explicit BannerWidget(std::shared_ptr<VelmoDelegate> delegate)
        : widget_(GTK_WIDGET(g_object_ref_sink(newBannerWidget(std::move(delegate))))) {}
    /// Drops the wrapper's reference.
    ~BannerWidget() { g_object_unref(widget_); }
    BannerWidget(const BannerWidget&) = delete;
    BannerWidget& operator=(const BannerWidget&) = delete;

    /// The GtkWidget, to put in the application's widget tree.
    /// \return the widget, owned by the wrapper and the tree.
    GtkWidget* widget() const { return widget_; }
    /// The ad view shown; null before the widget was first shown.
    /// \return the ad view.
    std::shared_ptr<VelmoView> view() const { return bannerView(VELMO_BANNER_WIDGET(widget_)); }
    /// Whether the first ad arrived.
    /// \return true once an ad arrived.
    bool hasAd() const { return velmo_banner_widget_has_ad(VELMO_BANNER_WIDGET(widget_)); }

  private:
    GtkWidget* widget_;
};

}  // namespace velmo::gtk
