/*
 * Creates the web context and the ephemeral network session that every desktop web view uses, each
 * once, and sets the session's proxy from the environment. Function-local statics build each
 * object on its first call and never release it.
 */
#include "hosts/desktop/WebEngine.h"

#include <cstdlib>

namespace desktop {

namespace {

void applyProxyFromEnvironment(WebKitNetworkSession* session) {
    // An unset or empty variable leaves the session with its default proxy settings.
    const char* proxy = std::getenv(WebEngine::kProxyVariable);
    if (!proxy || !*proxy) {
        return;
    }
    // Loopback addresses (the local ad network's own pages) are reached directly.
    const char* const direct[] = {"localhost", "127.0.0.1", "::1", nullptr};
    // The list must end with nullptr, because the call reads it as a null-terminated array.
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, direct);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

}  // namespace

WebKitWebContext* WebEngine::context() {
    static WebKitWebContext* context = webkit_web_context_new();
    return context;
}

WebKitNetworkSession* WebEngine::networkSession() {
    static WebKitNetworkSession* session = [] {
        WebKitNetworkSession* created = webkit_network_session_new_ephemeral();
        applyProxyFromEnvironment(created);
        return created;
    }();
    return session;
}

WebKitWebView* WebEngine::newWebView() {
    // Both properties are construct-only, so they are given to g_object_new rather than set
    // afterwards.
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(),
                                        "network-session", networkSession(), nullptr));
}

}  // namespace desktop
