/*
 * Turns the decoded JSON answer of an ad request into a VelmoAdResponse value. fromDictionary
 * reads each text field through stringFor, which accepts texts, numbers and booleans alike. The
 * "banner" key feeds both mediumOf and imageURLOf, so its presence decides the medium (unless the
 * search marker is also present) and where the image comes from. Pixel URLs are read only for
 * banner-image ads, and markup only when it is an object.
 */
#include "adclient/core/VelmoAdResponse.h"

#include "adclient/net/VelmoAdNetwork.h"
#include "json/CJSONSerializer.h"

namespace velmo {

namespace Response = VelmoAdNetwork::ResponseKey;

namespace {

// The text form of a response value: texts as they are, numbers and booleans as the reader's
// numbers print; nothing for null, arrays, dictionaries and absent keys.
std::optional<std::string> stringFor(const kit::Value& dictionary, std::string_view key) {
    const kit::Value* value = dictionary.get(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->isString()) {
        return std::string(value->asString());
    }
    // A boolean is written as the number 1 or 0, so true and false read as the printed forms of
    // those numbers.
    if (value->isNumber() || value->isBool()) {
        std::string text;
        velmo_json::CJSONSerializer::writeNumber(
            value->isBool() ? double(value->asBool()) : value->asNumber(), text);
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> nonEmptyStringFor(const kit::Value& dictionary, std::string_view key) {
    auto text = stringFor(dictionary, key);
    // An empty text counts as absent, so "" for a pixel gives no pixel URL.
    return text && !text->empty() ? text : std::nullopt;
}

VelmoAdMedium mediumOf(const kit::Value& dictionary) {
    // The search marker is checked first: a response with both it and "banner" is a Search ad,
    // though its image URL still comes from "banner".
    if (dictionary.get(Response::kSearchMarker)) {
        return VelmoAdMedium::Search;
    }
    if (dictionary.get(Response::kBanner)) {
        return VelmoAdMedium::BannerImage;
    }
    return VelmoAdMedium::Text;
}

std::optional<std::string> imageURLOf(const kit::Value& dictionary) {
    // A present "banner" key that is not text, number or boolean gives no image URL; it does not
    // fall back to the "204" path.
    if (dictionary.get(Response::kBanner)) {
        return stringFor(dictionary, Response::kBanner);
    }
    if (auto path = stringFor(dictionary, Response::kImagePath)) {
        return VelmoAdNetwork::staticContentBase() + *path;
    }
    return std::nullopt;
}

}  // namespace

VelmoAdResponse VelmoAdResponse::fromDictionary(const kit::Value& dictionary) {
    // A static empty dictionary lets every read below run unchanged on non-dictionary input,
    // leaving each field empty and the medium Text.
    static const kit::Value empty = kit::Value::dictionary({});
    const kit::Value& d = dictionary.isDictionary() ? dictionary : empty;
    VelmoAdResponse response;
    response.text = stringFor(d, Response::kText);
    response.action = stringFor(d, Response::kAction);
    response.actionImageName = stringFor(d, Response::kActionImageName);
    if (!response.actionImageName) {
        response.actionImageName = response.action;
    }
    response.userString = stringFor(d, Response::kUserString);
    response.jsonpUrl = stringFor(d, Response::kJSONPURL);
    response.suggestionUrl = stringFor(d, Response::kSuggestionURL);
    response.searchPlaceholder = stringFor(d, Response::kSearchPlaceholder);
    response.searchHelpURL = stringFor(d, Response::kSearchHelpURL);
    response.medium = mediumOf(d);
    response.imageURL = imageURLOf(d);
    if (response.medium == VelmoAdMedium::BannerImage) {
        response.accountingPixelUrl = nonEmptyStringFor(d, Response::kAccountingPixel);
        response.trackingPixelUrl = nonEmptyStringFor(d, Response::kTrackingPixel);
    }
    // A markup value that is not an object is ignored, so the ad is not treated as a flex ad.
    if (const kit::Value* markup = d.get(Response::kMarkup); markup && markup->isDictionary()) {
        response.markup = *markup;
    }
    return response;
}

}  // namespace velmo
