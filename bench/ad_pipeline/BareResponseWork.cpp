/*
 * Sorts responses by Content-Type prefix and does the work the benchmark charges for each kind.
 * Images go through a gdk-pixbuf loader until a pixbuf exists, JSON is parsed into a RapidJSON
 * document, and other bodies pass untouched.
 */
#include "bench/ad_pipeline/BareResponseWork.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <rapidjson/document.h>

#include <memory>

namespace {

struct LoaderDeleter {
    // Closes the loader before dropping the reference, so a loader left open after a failed write
    // is closed too.
    void operator()(GdkPixbufLoader* loader) const {
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
    }
};

// The PNG loader for PNG bytes, as the client picks it; the guessing loader otherwise.
GdkPixbufLoader* loaderFor(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        // Falls back to the guessing loader also when no PNG loader can be created.
        if (auto* loader = gdk_pixbuf_loader_new_with_type("png", nullptr)) {
            return loader;
        }
    }
    return gdk_pixbuf_loader_new();
}

}  // namespace

ResponseKind responseKindOf(std::string_view contentType) {
    // Matches by prefix: "image/png" is Image, "application/json; charset=utf-8" is JSON, and
    // "text/html" is Other.
    if (contentType.starts_with("image/")) {
        return ResponseKind::Image;
    }
    if (contentType.starts_with("application/json")) {
        return ResponseKind::JSON;
    }
    return ResponseKind::Other;
}

bool decodeImage(std::string_view bytes) {
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(loaderFor(bytes));
    // A failed write skips the close, and a close that produced no pixbuf still fails.
    return gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                   bytes.size(), nullptr) &&
           gdk_pixbuf_loader_close(loader.get(), nullptr) &&
           gdk_pixbuf_loader_get_pixbuf(loader.get()) != nullptr;
}

bool parseJSON(std::string_view text) {
    rapidjson::Document document;
    // The length is passed, so the text needs no terminating null.
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

bool workOn(ResponseKind kind, std::string_view body) {
    switch (kind) {
        case ResponseKind::Image:
            return decodeImage(body);
        case ResponseKind::JSON:
            return parseJSON(body);
        case ResponseKind::Other:
            return true;
    }
    // Reached only for a value outside the enumeration.
    return true;
}
