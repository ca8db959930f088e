#include "Catalog.h"

#include <fstream>
#include <sstream>

namespace adnet {
namespace {

namespace fs = std::filesystem;

// The error_code overloads keep filesystem failures from throwing; a missing or non-regular file,
// or one larger than kMaxFileSize, yields nothing.
std::optional<std::string> readSmallFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > Catalog::kMaxFileSize) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // A read that failed before reaching the end of the file yields nothing rather than a partial
    // body.
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return content.str();
}

// Whether every segment of a relative URL path is a plain name.
bool isPlainRelativePath(const std::string& path) {
    // Examples: "a/b.png" is plain; "a//b", "../x", "" and "a/" are not.
    std::istringstream segments(path);
    std::string segment;
    bool any = false;
    while (std::getline(segments, segment, '/')) {
        const bool plain = !segment.empty() && segment != "." && segment != ".." &&
                           segment.find('\0') == std::string::npos &&
                           segment.find('\\') == std::string::npos;
        if (!plain) {
            return false;
        }
        any = true;
    }
    // getline yields no empty segment for a trailing "/", so that case is checked here; `any` also
    // rejects the empty path before back() is reached.
    return any && path.back() != '/';
}

struct TypeForExtension {
    const char* extension;
    const char* contentType;
    bool isText;
};

// isText decides which bodies are marked for "{{base}}" replacement; ".strings" is text/plain yet
// marked non-text.
const TypeForExtension kTypes[] = {
    {".png", "image/png", false},
    {".gif", "image/gif", false},
    {".jpg", "image/jpeg", false},
    {".html", "text/html; charset=utf-8", true},
    {".json", "application/json; charset=utf-8", true},
    {".strings", "text/plain; charset=utf-8", false},
    {".txt", "text/plain; charset=utf-8", true},
};

// The extension must match exactly, case included; anything not listed becomes
// application/octet-stream and non-text.
CatalogFile describedFile(const fs::path& path, std::string body) {
    const std::string extension = path.extension().string();
    for (const auto& type : kTypes) {
        if (extension == type.extension) {
            return {type.contentType, std::move(body), type.isText};
        }
    }
    return {"application/octet-stream", std::move(body), false};
}

}  // namespace

// error must be non-null. Each ads/<stem>.json becomes one entry keyed by its stem, so
// ads/banner.json is "banner"; other files are ignored, and one unreadable ad fails the whole
// load.
std::optional<Catalog> Catalog::load(const fs::path& dir, std::string* error) {
    Catalog catalog;
    catalog.dir_ = dir;
    std::error_code failure;
    // With the error_code overload, a missing ads/ folder gives an empty range and sets failure,
    // which is reported below as "no ads".
    for (const auto& entry : fs::directory_iterator(dir / "ads", failure)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        auto text = readSmallFile(entry.path());
        if (!text) {
            *error = "cannot read " + entry.path().string();
            return std::nullopt;
        }
        catalog.ads_.emplace(entry.path().stem().string(), std::move(*text));
    }
    if (failure || catalog.ads_.empty()) {
        *error = "no ads in " + (dir / "ads").string();
        return std::nullopt;
    }
    // readRotation runs only after ads_ is complete because it checks every listed name against
    // ads_.
    return catalog.readRotation(error) ? std::optional(std::move(catalog)) : std::nullopt;
}

bool Catalog::readRotation(std::string* error) {
    const auto text = readSmallFile(dir_ / "rotation.txt");
    if (!text) {
        // Without a readable rotation.txt, every ad is in rotation in the map's sorted key order.
        for (const auto& [name, ad] : ads_) {
            names_.push_back(name);
        }
        return true;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // Trailing spaces, tabs and CR (from CRLF files) are stripped. On an all-blank line
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased and
        // skipped.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Each line adds one entry, so a name may be listed more than once.
        if (!ads_.contains(line)) {
            *error = "rotation.txt names an ad that ads/ lacks: " + line;
            return false;
        }
        names_.push_back(line);
    }
    if (names_.empty()) {
        *error = "rotation.txt names no ad";
        return false;
    }
    return true;
}

// The pointer refers into ads_ and stays valid as long as the catalogue; it is nullptr for an
// unknown name.
const std::string* Catalog::adText(const std::string& name) const {
    const auto found = ads_.find(name);
    return found == ads_.end() ? nullptr : &found->second;
}

std::optional<std::string> Catalog::clickResponse(const std::string& type) const {
    // The type must be a single plain segment: "open" reads clicks/open.json, while "a/b" or ".."
    // yields nothing.
    if (!isPlainRelativePath(type) || type.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return readSmallFile(dir_ / "clicks" / (type + ".json"));
}

std::optional<CatalogFile> Catalog::fileForPath(const std::string& urlPath) const {
    // The first matching root decides, so a bad relative part returns nothing instead of trying
    // the next root.
    for (const char* root : {"static", "pages"}) {
        const std::string prefix = std::string("/") + root + "/";
        if (urlPath.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string relative = urlPath.substr(prefix.size());
        if (!isPlainRelativePath(relative)) {
            return std::nullopt;
        }
        const fs::path path = dir_ / root / relative;
        auto body = readSmallFile(path);
        if (!body) {
            return std::nullopt;
        }
        return describedFile(path, std::move(*body));
    }
    return std::nullopt;
}

bool Catalog::hasSite(const std::string& host) const {
    std::error_code error;
    // The host must be a single plain segment, and sites/<host> must be an existing directory.
    return isPlainRelativePath(host) && host.find('/') == std::string::npos &&
           fs::is_directory(dir_ / "sites" / host, error);
}

std::optional<CatalogFile> Catalog::sitePage(const std::string& host,
                                             const std::string& urlPath) const {
    if (!hasSite(host) || urlPath.empty() || urlPath[0] != '/') {
        return std::nullopt;
    }
    // "/" maps to index.html, "/about" to about.html and "/a/b" to a/b.html.
    const std::string relative = urlPath == "/" ? "index.html" : urlPath.substr(1) + ".html";
    if (!isPlainRelativePath(relative)) {
        return std::nullopt;
    }
    const fs::path path = dir_ / "sites" / host / relative;
    auto body = readSmallFile(path);
    if (!body) {
        return std::nullopt;
    }
    return describedFile(path, std::move(*body));
}

// Scanning resumes after the inserted base, so a base that itself contains "{{base}}" is not
// expanded again.
std::string withBase(std::string text, const std::string& base) {
    static const std::string placeholder = "{{base}}";
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + base.size())) {
        text.replace(at, placeholder.size(), base);
    }
    return text;
}

}  // namespace adnet
