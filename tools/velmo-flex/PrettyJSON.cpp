/*
 * Writes a value as indented JSON by recursion. append() sends arrays and dictionaries to their
 * helpers and every other value to the ad client's serializer. Each helper puts every member on a
 * new line one level deeper, with a comma before all but the first, and the closing bracket back
 * at the parent's depth. Empty containers stay as [] or {}.
 */
#include "tools/velmo-flex/PrettyJSON.h"

#include "json/CJSONSerializer.h"

namespace velmo::flex_preview {

namespace {

// Declared ahead because append() and the container helpers call each other.
void append(std::string& out, const kit::Value& value, int depth);

// Depth 2 gives a newline and eight spaces.
void newLine(std::string& out, int depth) {
    out += '\n';
    out.append(size_t(depth) * 4, ' ');
}

void appendArray(std::string& out, const kit::Value& array, int depth) {
    out += '[';
    const char* separator = "";
    for (const auto& item : array.items()) {
        out += separator;
        newLine(out, depth + 1);
        append(out, item, depth + 1);
        separator = ",";
    }
    if (array.size() > 0) {
        newLine(out, depth);
    }
    out += ']';
}

void appendDictionary(std::string& out, const kit::Value& dictionary, int depth) {
    out += '{';
    const char* separator = "";
    for (const auto& entry : dictionary.entries()) {
        out += separator;
        newLine(out, depth + 1);
        append(out, entry.key, depth + 1);
        out += ": ";
        append(out, entry.value, depth + 1);
        separator = ",";
    }
    if (dictionary.size() > 0) {
        newLine(out, depth);
    }
    out += '}';
}

void append(std::string& out, const kit::Value& value, int depth) {
    if (value.isArray()) {
        appendArray(out, value, depth);
    } else if (value.isDictionary()) {
        appendDictionary(out, value, depth);
    } else {
        out += velmo_json::CJSONSerializer::serializer()->serializeObject(value);
    }
}

}  // namespace

std::string prettyJSON(const kit::Value& value) {
    std::string out;
    append(out, value, 0);
    return out;
}

}  // namespace velmo::flex_preview
