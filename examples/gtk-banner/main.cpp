// Banner Demo: a GTK 4 application of its own with a Velmo banner in its window. Its delegate
// prints what the ad client tells it, one "banner-demo: ..." line each on standard output. The
// ad server comes from VELMO_AD_SERVER (and its images and pages from VELMO_STATIC_BASE) when
// they are set. The application's identity is its application id: the widget takes it from the
// GApplication.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "embed/gtk/BannerWidget.h"

namespace {

gint64 startTime;

void say(const std::string& line) {
    std::printf("banner-demo: %s\n", line.c_str());
    std::fflush(stdout);
}

// The application's delegate: its publisher id, test ads, and a line for each notification.
class DemoDelegate final : public velmo::VelmoDelegate {
  public:
    std::optional<std::string> publisherId() override { return "banner-demo"; }
    std::optional<bool> useTestAd() override { return true; }

    void didReceiveAd(velmo::VelmoView&) override {
        say("ad received " + std::to_string((g_get_monotonic_time() - startTime) / 1000) +
            " ms after start");
    }
    void didFailToReceiveAd(velmo::VelmoView&) override { say("no first ad"); }
    void didFailToReceiveAdWithError(velmo::VelmoView&, const velmo::VelmoAdError& error) override {
        say("ad request failed: " + std::string(velmo::nameOfAdErrorKind(error.kind)) + " " +
            std::to_string(error.code) + " " + error.description);
    }
    void willPresentWebView() override { say("web page will open"); }
    void didDismissWebView() override { say("web page closed"); }
};

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The banner outlives the window: GTK is ready only once the application activates.
void activate(GtkApplication* application, std::unique_ptr<velmo::gtk::BannerWidget>* holder) {
    *holder = std::make_unique<velmo::gtk::BannerWidget>(std::make_shared<DemoDelegate>());
    velmo::gtk::BannerWidget* banner = holder->get();
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Banner Demo");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_box_append(GTK_BOX(box), gtk_label_new("Banner Demo shows a Velmo ad below."));
    gtk_box_append(GTK_BOX(box), banner->widget());
    gtk_window_set_child(GTK_WINDOW(window), box);

    // The window of landing pages opens over this one when the ad is tapped.
    g_signal_connect(banner->widget(), "landing-page-opened",
                     G_CALLBACK(+[](GtkWidget*) { say("landing window opened"); }), nullptr);
    g_signal_connect(banner->widget(), "landing-page-closed",
                     G_CALLBACK(+[](GtkWidget*) { say("landing window closed"); }), nullptr);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    startTime = g_get_monotonic_time();
    velmo_banner_set_ad_server(environment("VELMO_AD_SERVER"), environment("VELMO_STATIC_BASE"));
    GtkApplication* application =
        gtk_application_new("com.example.BannerDemo", G_APPLICATION_NON_UNIQUE);
    std::unique_ptr<velmo::gtk::BannerWidget> banner;
    g_signal_connect(application, "activate", G_CALLBACK(activate), &banner);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
