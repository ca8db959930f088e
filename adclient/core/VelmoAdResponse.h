#pragma once

// What the ad server answered for one ad request, read out of the decoded JSON object into plain
// values before the ad acts on it. A value type: no identity, no references to anything else;
// made on the main thread by the ad that requested it, and copied freely.

#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace velmo {

// The kind of ad a response describes; drawn by the banner views, never replaced when it is a
// banner image.
enum class VelmoAdMedium {
    Text = 0,         // a text ad with an icon
    BannerImage = 1,  // a full banner image ("banner")
    Search = 2,       // a search ad ("20")
};

struct VelmoAdResponse {
    // Texts as the server sent them; numbers and booleans in their JSON text form; nothing for
    // absent keys and for null, arrays and objects.
    std::optional<std::string> text{};               // "text"
    std::optional<std::string> action{};             // "6": the click type
    std::optional<std::string> actionImageName{};    // "18", else a copy of `action`
    std::optional<std::string> userString{};         // "8"
    std::optional<std::string> jsonpUrl{};           // "jsonp_url": where clicks are reported
    std::optional<std::string> suggestionUrl{};      // "suggestion_url"
    std::optional<std::string> searchPlaceholder{};  // "21"
    std::optional<std::string> searchHelpURL{};      // "22"
    VelmoAdMedium medium = VelmoAdMedium::Text;
    // The "banner" URL when the key is present (medium BannerImage, unless "20" makes it Search);
    // otherwise the static-content base followed by the "204" path.
    std::optional<std::string> imageURL{};
    // "cpm_url" and "tracking_pixel", read only for banner-image ads; an empty text reads as none.
    std::optional<std::string> accountingPixelUrl{};
    std::optional<std::string> trackingPixelUrl{};
    // "markup" when it is a JSON object: the ad is a flex ad built from it.
    std::optional<kit::Value> markup{};

    // Reads a decoded response; anything but a dictionary reads as an empty one.
    static VelmoAdResponse fromDictionary(const kit::Value& dictionary);

    // Both required keys, "6" and "jsonp_url", are present.
    bool hasActionAndClickURL() const { return action && jsonpUrl; }
    // A classic (not flex) ad has what it needs to be drawn: an action icon name, an image, and a
    // text unless it shows a banner image or a search field.
    bool hasClassicAdParts() const {
        return actionImageName && imageURL && (text || medium != VelmoAdMedium::Text);
    }

    bool operator==(const VelmoAdResponse&) const = default;
};

}  // namespace velmo
