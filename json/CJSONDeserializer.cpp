/*
 * Turns a whole byte buffer into a kit::Value by running a fresh CJSONScanner over it, after
 * rejecting empty input with code -1. deserializeAsDictionary needs a dictionary at the first
 * byte; deserialize takes any value and hands back whatever scanJSONObject left in its result.
 */
#include "json/CJSONDeserializer.h"

#include "json/CJSONScanner.h"

namespace velmo_json {

namespace {

bool isEmpty(std::string_view data, kit::Error* error) {
    if (!data.empty()) {
        return false;
    }
    if (error) {
        *error = kit::Error{CJSONDeserializer::kErrorDomain, -1, std::nullopt};
    }
    return true;
}

}  // namespace

std::shared_ptr<CJSONDeserializer> CJSONDeserializer::deserializer() {
    return std::make_shared<CJSONDeserializer>();
}

std::optional<kit::Value> CJSONDeserializer::deserializeAsDictionary(std::string_view data,
                                                                     kit::Error* error) {
    if (isEmpty(data, error)) {
        return std::nullopt;
    }
    CJSONScanner scanner;
    // The bytes are read in place unless they are UTF-16 or UTF-32, which are first converted into
    // a buffer the scanner owns.
    scanner.setBytes(data);
    kit::Value dictionary;
    if (!scanner.scanJSONDictionary(&dictionary, error)) {
        return std::nullopt;
    }
    return dictionary;
}

std::optional<kit::Value> CJSONDeserializer::deserialize(std::string_view data, kit::Error* error) {
    if (isEmpty(data, error)) {
        return std::nullopt;
    }
    CJSONScanner scanner;
    scanner.setBytes(data);
    std::optional<kit::Value> object;
    // The success flag is not needed here: on failure object stays std::nullopt and *error is
    // already set.
    scanner.scanJSONObject(&object, error);
    return object;
}

}  // namespace velmo_json
