// Feeds arbitrary bytes through what the ad client does with the ad server's answer before any
// download starts: the JSON reader, then the reading of the answer into the ad model. Checks the
// rules every answer obeys, whatever its bytes: only banner-image ads carry pixel URLs, an empty
// pixel URL is none, the icon name falls back to the action, and reading is repeatable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "adclient/core/VelmoAdResponse.h"
#include "json/CJSONDeserializer.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkRules(const kit::Value& dictionary, const velmo::VelmoAdResponse& response) {
    bool banner = dictionary.get("banner") != nullptr;
    bool search = dictionary.get("20") != nullptr;
    require(response.medium == (search   ? velmo::VelmoAdMedium::Search
                                : banner ? velmo::VelmoAdMedium::BannerImage
                                         : velmo::VelmoAdMedium::Text));
    if (response.medium != velmo::VelmoAdMedium::BannerImage) {
        require(!response.accountingPixelUrl && !response.trackingPixelUrl);
    }
    require(!response.accountingPixelUrl || !response.accountingPixelUrl->empty());
    require(!response.trackingPixelUrl || !response.trackingPixelUrl->empty());
    if (!dictionary.get("18")) {
        require(response.actionImageName == response.action);
    }
    require(!response.markup || response.markup->isDictionary());
    require(velmo::VelmoAdResponse::fromDictionary(dictionary) == response);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kit::Error error;
    auto dictionary = velmo_json::CJSONDeserializer().deserializeAsDictionary(bytes, &error);
    if (!dictionary) {
        // The client reads a failed decode as an empty answer.
        require(velmo::VelmoAdResponse::fromDictionary(kit::Value::dictionary({})) ==
                velmo::VelmoAdResponse{});
        return 0;
    }
    checkRules(*dictionary, velmo::VelmoAdResponse::fromDictionary(*dictionary));
    return 0;
}
