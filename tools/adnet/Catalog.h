#pragma once

// The emulator's catalogue: plain files in a folder that a person can read and change.
//   ads/<name>.json      ad responses, served by /ad_source.php in name order
//   rotation.txt         ad names in the order they are served (default: all, by name)
//   clicks/<type>.json   click responses, one per click type
//   static/...           served under /static/... (icons, images, strings tables, canvas page)
//   pages/...            served under /pages/... (landing, canvas content and help pages)
//   sites/<host>/...     stand-in pages of the application's tab sites, served to proxy requests
//                        ("http://<host>/" is sites/<host>/index.html, "/a" is sites/<host>/a.html)
// Ads are read once at load; the other files are read at each request, so edits show at once.
// Immutable after load; safe to read from any thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace adnet {

struct CatalogFile {
    std::string contentType;
    std::string body;
    bool isText = false;  // text files get the "{{base}}" placeholder replaced
};

class Catalog {
  public:
    // Reads the ads of dir; nothing when dir has no ads/ folder with at least one ad.
    static std::optional<Catalog> load(const std::filesystem::path& dir, std::string* error);

    // Ad names in rotation order; other ads are served only when chosen.
    const std::vector<std::string>& adNames() const { return names_; }
    const std::string* adText(const std::string& name) const;

    // The click response for a click type, if the catalogue has one.
    std::optional<std::string> clickResponse(const std::string& type) const;

    // The file behind a URL path under /static/ or /pages/; nothing for any other path, for
    // a path with "." or ".." segments, and for a missing or oversized file.
    std::optional<CatalogFile> fileForPath(const std::string& urlPath) const;

    // Whether the catalogue has stand-in pages for `host`.
    bool hasSite(const std::string& host) const;
    // The stand-in page of a site's URL path; nothing for a host or page the catalogue lacks.
    std::optional<CatalogFile> sitePage(const std::string& host, const std::string& urlPath) const;

    static constexpr std::uintmax_t kMaxFileSize = 8 * 1024 * 1024;

  private:
    bool readRotation(std::string* error);

    std::filesystem::path dir_;
    std::vector<std::string> names_;
    std::map<std::string, std::string> ads_;
};

// "{{base}}" in text replaced by base.
std::string withBase(std::string text, const std::string& base);

}  // namespace adnet
