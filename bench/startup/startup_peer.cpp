// startup_peer: the start-up benchmark's peer, a bare GTK 4 window of Torvane's size holding one
// WebKitWebView, started as Torvane is (same display, same environment). When the window has
// painted its first frame (the frame clock's first after-paint), it writes the line Torvane's
// event log writes then, {"t":SECONDS,"type":"window-painted"}, to descriptor 3 when the runner
// gave it one, else to standard output, and runs on until it is stopped.
//
// Usage: startup_peer [URL]   (the web view loads URL; about:blank by default)

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 480;
constexpr int kRunnerDescriptor = 3;

const auto kStarted = std::chrono::steady_clock::now();

int eventDescriptor() {
    return fcntl(kRunnerDescriptor, F_GETFD) != -1 ? kRunnerDescriptor : STDOUT_FILENO;
}

void reportFirstPaint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&reportFirstPaint),
                                         nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - kStarted).count();
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "{\"t\":%.3f,\"type\":\"window-painted\"}\n", seconds);
    [[maybe_unused]] auto written = write(eventDescriptor(), line, size_t(length));
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
    GtkWidget* webView = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), webView);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), argc > 1 ? argv[1] : "about:blank");
    gtk_widget_realize(window);
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                     G_CALLBACK(reportFirstPaint), nullptr);
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
