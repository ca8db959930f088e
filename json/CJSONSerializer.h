#pragma once

/// \file
/// CJSONSerializer: writes kit::Value trees as compact JSON text (no white space between
/// tokens), as the click report's body. Booleans come out as true and false, dictionary members
/// in the dictionary's own order (ascending key bytes). Stateless; any thread.

#include <any>
#include <memory>
#include <string>
#include <string_view>

#include "kit/core/Value.h"

namespace velmo_json {

/// The JSON writer: kit::Value trees to compact JSON text.
class CJSONSerializer {
  public:
    /// A writer.
    static std::shared_ptr<CJSONSerializer> serializer();

    /// The JSON text of `object`.
    std::string serializeObject(const kit::Value& object);
    /// Values from outside a tree: kit::Value, nullptr, bool, int, int64_t, double, strings
    /// (std::string, std::string_view, const char*) and byte buffers (std::vector<uint8_t>,
    /// decoded as UTF-8). Anything else throws kit::GenericException ("Cannot serialize data of
    /// type '...'"), and so does a byte buffer that is not UTF-8 ("Could not serialize object
    /// '...'").
    std::string serializeObject(const std::any& object);
    /// The text of a null value: "null".
    std::string serializeNull(const kit::Value& null);
    /// "true" or "false" for a boolean, else the number's shortest round-trip text.
    std::string serializeNumber(const kit::Value& number);
    /// The string as a quoted, escaped JSON string.
    std::string serializeString(std::string_view string);
    ///@{
    /// The container's JSON text.
    std::string serializeArray(const kit::Value& array);
    std::string serializeDictionary(const kit::Value& dictionary);
    ///@}

    /// Appends object's text to out (the fast path of every operation above).
    static void write(const kit::Value& object, std::string& out);
    ///@{
    /// Appends a number's or a string's text to out.
    static void writeNumber(double number, std::string& out);
    static void writeString(std::string_view string, std::string& out);
    ///@}
};

}  // namespace velmo_json
