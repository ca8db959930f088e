#pragma once

// The one web engine context and network session that every desktop web view shares, created on
// first use and kept until the process ends. The session is ephemeral (nothing is written to the
// user's folders) and takes its HTTP proxy from TORVANE_WEB_PROXY when that is set (loopback
// addresses are reached directly). Main thread.

#include <webkit/webkit.h>

#include <string>

namespace desktop {

class WebEngine {
  public:
    // The environment variable that names a proxy for every web page ("http://127.0.0.1:8080").
    static constexpr const char* kProxyVariable = "TORVANE_WEB_PROXY";

    static WebKitWebContext* context();
    static WebKitNetworkSession* networkSession();
    // A new web view in the shared context and session (a floating reference).
    static WebKitWebView* newWebView();
};

}  // namespace desktop
