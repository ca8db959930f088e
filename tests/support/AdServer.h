/*
 * Registers every route in the constructor before start(), then points VelmoView's class-wide ad
 * endpoint and static-content base at this server. The destructor clears both, and an AdServer
 * built later overrides an earlier one's endpoints. The setters run on the test thread and the
 * handlers read the same ad answer, click answer and image-name sets, so every access to them
 * takes mutex_. Requests are recorded by LoopbackServer, and the exchange accessors only pass them
 * on; pathsTo keeps just each path.
 */
#pragma once

// A stand-in ad network on loopback for the ad's tests, built on LoopbackServer (which records
// every request with its query): answers the ad request with a body the test chooses, serves
// images, and answers click reports and pixels. Points the client at itself through the
// endpoints the application chooses (VelmoView::setAdServerEndpoint, setStaticContentBase).

#include <cairo.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "adclient/core/VelmoView.h"
#include "tests/support/LoopbackServer.h"

class AdServer {
  public:
    using Exchange = LoopbackServer::Request;

    AdServer() {
        auto& http = server_.server();
        // Each answer copies adBody and adStatus under the lock, so a setAd call made between
        // requests changes only the later ones.
        http.Get("/ad_source.php", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.status = adStatus;
            response.set_content(adBody, "application/json");
        });
        // Only the file name without ".png" is looked up: /static/iphone/browser/close.png gives
        // "close", and so does /static/iphone/img/close.png, since both folders share one name
        // set.
        http.Get(R"(/static/iphone/(browser|img)/(.+)\.png)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     serveImage(request.matches[2], response);
                 });
        // Here the first capture is the name: /images/logo.png looks up "logo".
        http.Get(R"(/images/(.+)\.png)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     serveImage(request.matches[1], response);
                 });
        // The GET and POST routes share this handler, so both verbs get the same clickBody and
        // clickStatus.
        auto click = [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.status = clickStatus;
            response.set_content(clickBody, "application/json");
        };
        http.Get("/click", click);
        http.Post("/click", click);
        http.Get(R"(/pixel/.+)", [](const httplib::Request&, httplib::Response&) {});
        http.Get(
            R"(/static/iphone/i18n/.+)",
            [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        server_.start();
        // These run after start(), once the server is listening.
        velmo::VelmoView::setAdServerEndpoint(endpoint());
        velmo::VelmoView::setStaticContentBase(base());
    }
    // Clears the class-wide endpoints so the client no longer points at a server that is being
    // destroyed.
    ~AdServer() {
        velmo::VelmoView::setAdServerEndpoint("");
        velmo::VelmoView::setStaticContentBase("");
    }

    std::string base() const { return server_.base(); }
    std::string endpoint() const { return base() + "/ad_source.php"; }

    void setAd(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        adBody = std::move(body);
        adStatus = status;
    }
    void setClickAnswer(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        clickBody = std::move(body);
        clickStatus = status;
    }
    // Images by name: missing ones answer 404, broken ones bytes that are no image.
    void setMissingImage(std::string name) {
        std::lock_guard lock(mutex_);
        missingImages_.insert(std::move(name));
    }
    void setBrokenImage(std::string name) {
        std::lock_guard lock(mutex_);
        brokenImages_.insert(std::move(name));
    }

    std::vector<Exchange> exchanges() const { return server_.requests(); }
    std::vector<Exchange> exchangesTo(const std::string& prefix) const {
        return server_.requestsTo(prefix);
    }
    std::vector<std::string> pathsTo(const std::string& prefix) const {
        std::vector<std::string> paths;
        for (auto& exchange : exchangesTo(prefix)) {
            paths.push_back(exchange.path);
        }
        return paths;
    }

    // Encodes a new ARGB32 surface, whose pixels cairo starts at zero (fully transparent), as PNG.
    // The callback appends each chunk cairo writes to `bytes` through the closure pointer, and
    // returns success so that cairo keeps writing.
    static std::string pngBytes(int width, int height) {
        auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        std::string bytes;
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data),
                                                           length);
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        cairo_surface_destroy(surface);
        return bytes;
    }

  private:
    void serveImage(const std::string& name, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // A name in both sets answers 404, because the missing check comes first.
        if (missingImages_.contains(name)) {
            response.status = 404;
        } else if (brokenImages_.contains(name)) {
            response.set_content("this is not an image", "image/png");
        } else {
            // Every other name gets a real 4×4 PNG, built again for each request.
            response.set_content(pngBytes(4, 4), "image/png");
        }
    }

    LoopbackServer server_;
    mutable std::mutex mutex_;
    // Until setAd or setClickAnswer is called, both routes answer 200 with an empty JSON object.
    std::string adBody = "{}";
    int adStatus = 200;
    std::string clickBody = "{}";
    int clickStatus = 200;
    std::set<std::string> missingImages_;
    std::set<std::string> brokenImages_;
};
