/*
 * Keeps the endpoints the application chose in one function-local static and builds ad-server and
 * static-content URLs from them. Setters store the chosen values, and getters fall back to the
 * built-in defaults when a value is empty. A static URL is the base without trailing slashes,
 * followed by a path, a name and an extension. Query strings join escaped key=value pairs with
 * '&'.
 */
#include "adclient/net/VelmoAdNetwork.h"

#include "kit/net/URL.h"

namespace velmo {

namespace VelmoAdNetwork {

namespace {

// The endpoints the application chose; empty for the built-in ones. The ad server's is kept as
// requests use it, worked out once rather than for every request.
struct ChosenEndpoints {
    std::string adServer;
    std::string staticContentBase;
};

ChosenEndpoints& chosenEndpoints() {
    // Built on first use; the setters and getters reach it only through this function.
    static ChosenEndpoints endpoints;
    return endpoints;
}

std::string withoutTrailingSlashes(std::string_view text) {
    // Strips every trailing slash; e.g. "a//" becomes "a", and "///" becomes empty.
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string staticURL(std::string_view path, std::string_view name, std::string_view extension) {
    return staticContentBase() + std::string(path) + std::string(name) + std::string(extension);
}

// A URL without a path names the server; the ad path is added to it.
std::string endpointOfConfiguredURL(std::string_view configured) {
    auto url = kit::URL::URLWithString(configured);
    // A URL with only a host, or with a path of "/", loses its trailing slashes and gains
    // kAdServerPath; one with any other path, or one that does not parse, is kept as given.
    if (url && (url->path().empty() || url->path() == "/")) {
        return withoutTrailingSlashes(configured) + std::string(kAdServerPath);
    }
    return std::string(configured);
}

}  // namespace

void setAdServerEndpoint(std::string_view url) {
    // An empty string brings back the built-in endpoint.
    chosenEndpoints().adServer = url.empty() ? std::string() : endpointOfConfiguredURL(url);
}

void setStaticContentBase(std::string_view url) {
    chosenEndpoints().staticContentBase = std::string(url);
}

std::string adServerEndpoint() {
    const std::string& chosen = chosenEndpoints().adServer;
    return chosen.empty() ? std::string(kDefaultAdServerEndpoint) : chosen;
}

std::string staticContentBase() {
    // Slashes are stripped on every read, so whichever base is used, the paths are appended to it
    // without a trailing '/'.
    std::string_view configured = chosenEndpoints().staticContentBase;
    return withoutTrailingSlashes(configured.empty() ? kDefaultStaticContentBase : configured);
}

std::string browserIconURL(std::string_view name) {
    return staticURL(kBrowserIconPath, name, kImageExtension);
}

std::string actionIconURL(std::string_view name) {
    return staticURL(kActionIconPath, name, kImageExtension);
}

std::string stringsTableURL(std::string_view language) {
    // Only the language is escaped; icon names are appended as given.
    return staticURL(kStringsTablePath, kit::addingPercentEscapes(language),
                     kStringsTableExtension);
}

std::string canvasPageURL() {
    return staticContentBase() + std::string(kCanvasPagePath);
}

std::string queryStringFromDictionary(const VelmoParameters& parameters) {
    std::string query;
    for (const auto& [key, value] : parameters) {
        // No leading '&' is added, and an empty map gives an empty query.
        if (!query.empty()) {
            query += '&';
        }
        query += kit::addingQueryComponentEscapes(key);
        query += '=';
        query += kit::addingQueryComponentEscapes(value);
    }
    return query;
}

std::string adRequestURL(std::string_view endpoint, std::string_view query) {
    // The '?' is added even for an empty query.
    return std::string(endpoint) + "?" + std::string(query);
}

}  // namespace VelmoAdNetwork

}  // namespace velmo
