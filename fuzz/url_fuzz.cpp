// Feeds arbitrary bytes to URL parsing, resolution and both escaping rules, and checks the
// properties callers rely on: a query component escaped and unescaped again is the same text and
// holds none of the characters that would change a query's structure; every parsed URL is
// well-formed text; a resolved reference parses again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/net/URL.h"

namespace {

void check(bool property) {
    if (!property) {
        std::abort();
    }
}

void checkEscaping(std::string_view text) {
    auto component = kit::addingQueryComponentEscapes(text);
    check(component.find_first_of("&=+# ") == std::string::npos);
    check(kit::removingPercentEscapes(component) == std::string(text));
    auto escaped = kit::addingPercentEscapes(text);
    check(kit::isWellFormedURLText(escaped));
}

void checkParsing(std::string_view text) {
    auto url = kit::URL::URLWithString(text);
    if (!url) {
        return;
    }
    check(kit::isWellFormedURLText(url->absoluteString()));
    auto half = text.substr(text.size() / 2);
    if (auto resolved = url->resolve(half)) {
        check(kit::URL::URLWithString(resolved->absoluteString()).has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkEscaping(text);
    checkParsing(text);
    return 0;
}
