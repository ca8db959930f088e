/*
 * Builds the script text for calling a function in a page, and turns the engine's results back
 * into kit values. functionBodyWithArguments checks every argument key, then emits a body that
 * parses the JSON argument and passes each key's value as a named parameter of an inner async
 * function. valueFromScript starts the recursive convert at depth 0. convert hands arrays and
 * objects to helpers that call it again one level deeper for each item or property.
 */
#include "hosts/desktop/ScriptValues.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// The first character must be an ASCII letter, '_' or '$', and digits are allowed after it: "x1"
// passes, while "1x" and "" fail.
bool isIdentifier(std::string_view name) {
    auto isStart = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    return !name.empty() && isStart(name[0]) && std::all_of(name.begin() + 1, name.end(), isPart);
}

// Takes ownership of text the engine allocated: the text is copied, then freed with g_free, and a
// null pointer yields an empty string.
std::string takeText(char* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

kit::Value convert(JSCValue* value, int depth);

// "length" is read as a double and truncated to guint. Each item is converted one level deeper and
// its reference is dropped once converted.
kit::Value arrayFromScript(JSCValue* array, int depth) {
    JSCValue* lengthValue = jsc_value_object_get_property(array, "length");
    double length = jsc_value_to_double(lengthValue);
    g_object_unref(lengthValue);
    std::vector<kit::Value> items;
    for (guint i = 0; i < guint(length); ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(array, i);
        items.push_back(convert(item, depth + 1));
        g_object_unref(item);
    }
    return kit::Value::array(std::move(items));
}

// Properties keep the order in which the engine enumerates them. A null names array yields an
// empty dictionary, and the array is freed with g_strfreev after the loop.
kit::Value objectFromScript(JSCValue* object, int depth) {
    std::vector<std::pair<std::string, kit::Value>> entries;
    gchar** names = jsc_value_object_enumerate_properties(object);
    for (gchar** name = names; name && *name; ++name) {
        JSCValue* property = jsc_value_object_get_property(object, *name);
        entries.emplace_back(*name, convert(property, depth + 1));
        g_object_unref(property);
    }
    g_strfreev(names);
    return kit::Value::dictionary(std::move(entries));
}

// The array test must come before the object test because arrays are also objects. Past the depth
// limit a value becomes null: at depth 65 it is null whatever it holds.
kit::Value convert(JSCValue* value, int depth) {
    if (!value || depth > kMaxScriptValueDepth || jsc_value_is_undefined(value) ||
        jsc_value_is_null(value) || jsc_value_is_function(value)) {
        return {};
    }
    if (jsc_value_is_boolean(value)) {
        return kit::Value(bool(jsc_value_to_boolean(value)));
    }
    if (jsc_value_is_number(value)) {
        return kit::Value(jsc_value_to_double(value));
    }
    if (jsc_value_is_string(value)) {
        return kit::Value(takeText(jsc_value_to_string(value)));
    }
    if (jsc_value_is_array(value)) {
        return arrayFromScript(value, depth);
    }
    if (jsc_value_is_object(value)) {
        return objectFromScript(value, depth);
    }
    return {};
}

}  // namespace

// For arguments {a: 1, b: 2} the parameters are "a, b" and the values ", velmoArguments.a,
// velmoArguments.b". The inner function then gets each value in key order. A single key that is
// not an identifier rejects the whole call, because key text is pasted into the script.
std::optional<std::string> functionBodyWithArguments(const std::string& body,
                                                     const kit::Value& arguments) {
    std::string parameters;
    std::string values;
    for (const auto& entry : arguments.entries()) {
        std::string_view name = entry.key.asString();
        if (!isIdentifier(name)) {
            return std::nullopt;
        }
        std::string separator = parameters.empty() ? "" : ", ";
        parameters += separator + std::string(name);
        values += ", velmoArguments." + std::string(name);
    }
    // Calling the inner function with .call(this ...) keeps the outer `this`, and the await makes
    // the outer function return the inner one's settled result.
    return "const velmoArguments = JSON.parse(" + std::string(kArgumentsParameter) +
           ");\nreturn await (async function (" + parameters + ") {\n" + body + "\n}).call(this" +
           values + ");";
}

kit::Value valueFromScript(JSCValue* value) {
    return convert(value, 0);
}

}  // namespace desktop
