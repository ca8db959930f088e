#pragma once

// Where the key window's web views are on screen, for a host that shows web pages natively over
// kit's drawing: each shown web view (not hidden, not faded out, in the key window) with its
// frame in screen points, its alpha (its ancestors' included) and whether a view drawn above it
// overlaps it (such a page is hidden, since a native page would hide the kit view). The host
// applies the list; kit computes it. Values; main thread only.

#include <memory>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class WebView;

struct WebViewPlacement {
    std::shared_ptr<WebView> webView;
    Rect frame;
    double alpha = 1;
    bool covered = false;

    // The key window's shown web views, in drawing order; empty without a key window.
    static std::vector<WebViewPlacement> onScreen();
};

}  // namespace kit
