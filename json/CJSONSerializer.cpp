/*
 * Turns kit::Value trees into compact JSON text. Every serializeObject overload ends in the static
 * write, which appends each node recursively and hands leaves to writeNumber and writeString. The
 * std::any overload tries three things in order: a kit::Value, then an exact match against a fixed
 * list of scalar and string types, then a byte buffer that must be UTF-8. Anything else throws
 * with the demangled type name. No member keeps state, so the static functions need no instance.
 */
#include "json/CJSONSerializer.h"

#include <cxxabi.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kit/core/Error.h"
#include "kit/core/Text.h"

namespace velmo_json {

namespace {

// The letter written after a backslash for each byte that is escaped, else 0.
constexpr std::array<char, 256> makeEscapes() {
    // Value-initialised to zeros, so every byte not set below is copied by writeString unchanged.
    std::array<char, 256> escapes{};
    escapes['\\'] = '\\';
    escapes['"'] = '"';
    // A slash goes out as "\/", which JSON readers take back as a plain slash.
    escapes['/'] = '/';
    escapes['\b'] = 'b';
    escapes['\f'] = 'f';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes['\t'] = 't';
    return escapes;
}

constexpr std::array<char, 256> kEscapes = makeEscapes();

// Largest magnitude below which every integral double is written as an integer.
constexpr double kExactIntegerLimit = 9007199254740992.0;

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is malloc'ed, so free releases it. On a nonzero status the mangled name
    // is used instead, and free(nullptr) does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

// A byte buffer's description: its bytes in hexadecimal, in groups of four, in angle brackets.
std::string describeBytes(const std::vector<uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string description = "<";
    // Bytes 01 02 03 04 05 give "<01020304 05>": a space goes before every fourth byte after the
    // first.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            description += ' ';
        }
        description += kHex[bytes[i] >> 4];
        description += kHex[bytes[i] & 0xF];
    }
    return description + ">";
}

std::string serializeBytes(const std::vector<uint8_t>& bytes) {
    // Views the bytes as text without copying; only UTF-8 validity is checked here, and escaping
    // is left to writeString.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!kit::isValidUTF8(text)) {
        throw kit::GenericException("Could not serialize object '" + describeBytes(bytes) + "'");
    }
    std::string out;
    CJSONSerializer::writeString(text, out);
    return out;
}

template <typename... Types>
const kit::Value* convertible(const std::any& object, kit::Value& storage) {
    // The fold stops at the first type that matches exactly; the comma expression fills storage
    // and yields true. An any holding, say, a long or a float matches no listed type and is not
    // converted.
    bool matched = ((object.type() == typeid(Types) &&
                     (storage = kit::Value(std::any_cast<const Types&>(object)), true)) ||
                    ...);
    return matched ? &storage : nullptr;
}

}  // namespace

std::shared_ptr<CJSONSerializer> CJSONSerializer::serializer() {
    return std::make_shared<CJSONSerializer>();
}

std::string CJSONSerializer::serializeObject(const kit::Value& object) {
    std::string out;
    write(object, out);
    return out;
}

std::string CJSONSerializer::serializeObject(const std::any& object) {
    // Checked first so that a whole tree is written straight from the any without conversion.
    if (const auto* value = std::any_cast<kit::Value>(&object)) {
        return serializeObject(*value);
    }
    kit::Value storage;
    if (const auto* value = convertible<std::nullptr_t, bool, int, int64_t, double, std::string,
                                        std::string_view, const char*>(object, storage)) {
        return serializeObject(*value);
    }
    if (const auto* bytes = std::any_cast<std::vector<uint8_t>>(&object)) {
        return serializeBytes(*bytes);
    }
    throw kit::GenericException("Cannot serialize data of type '" + typeName(object.type()) + "'");
}

std::string CJSONSerializer::serializeNull(const kit::Value& null) {
    return serializeObject(null);
}

std::string CJSONSerializer::serializeNumber(const kit::Value& number) {
    return serializeObject(number);
}

std::string CJSONSerializer::serializeString(std::string_view string) {
    std::string out;
    writeString(string, out);
    return out;
}

std::string CJSONSerializer::serializeArray(const kit::Value& array) {
    return serializeObject(array);
}

std::string CJSONSerializer::serializeDictionary(const kit::Value& dictionary) {
    return serializeObject(dictionary);
}

void CJSONSerializer::write(const kit::Value& object, std::string& out) {
    switch (object.type()) {
        case kit::Value::Type::Null:
            out += "null";
            return;
        case kit::Value::Type::Boolean:
            out += object.asBool() ? "true" : "false";
            return;
        case kit::Value::Type::Number:
            writeNumber(object.asNumber(), out);
            return;
        case kit::Value::Type::String:
            writeString(object.asString(), out);
            return;
        case kit::Value::Type::Array: {
            out += '[';
            // The separator starts empty, so the first item gets no comma and an empty array comes
            // out as "[]".
            const char* separator = "";
            for (const auto& item : object.items()) {
                out += separator;
                write(item, out);
                separator = ",";
            }
            out += ']';
            return;
        }
        case kit::Value::Type::Dictionary: {
            out += '{';
            const char* separator = "";
            for (const auto& entry : object.entries()) {
                out += separator;
                // Keys are written with writeString, so they are quoted and escaped exactly like
                // string values.
                writeString(entry.key.asString(), out);
                out += ':';
                write(entry.value, out);
                separator = ",";
            }
            out += '}';
            return;
        }
    }
}

// Integral values are written without a fraction, others in their shortest round-trip form
// with the exponent's plus sign left out, so that the reader takes the whole number back. An
// infinity is written as a literal too large for a double, which reads back as that infinity.
void CJSONSerializer::writeNumber(double number, std::string& out) {
    char text[32];
    char* end;
    // Must come before the general path, because std::to_chars would write "inf", which is not
    // JSON.
    if (std::isinf(number)) {
        out += number < 0 ? "-1e999" : "1e999";
        return;
    }
    // The integer path would cast -0.0 to 0 and lose the sign, so negative zero is written here.
    if (number == 0.0 && std::signbit(number)) {
        out += "-0";
        return;
    }
    // Below the limit an integral double converts to int64_t exactly: 1e15 becomes
    // "1000000000000000" rather than "1e+15". 1e20 is past the limit and takes the double path as
    // "1e+20", which the loop below turns into "1e20".
    if (std::trunc(number) == number && std::fabs(number) < kExactIntegerLimit) {
        end = std::to_chars(text, text + sizeof text, static_cast<int64_t>(number)).ptr;
    } else {
        end = std::to_chars(text, text + sizeof text, number).ptr;
    }
    // A plus sign can only come from an exponent, because to_chars writes no sign for positive
    // numbers.
    for (const char* p = text; p < end; ++p) {
        if (*p != '+') {
            out += *p;
        }
    }
}

void CJSONSerializer::writeString(std::string_view string, std::string& out) {
    out += '"';
    // runStart is the first byte not yet copied, so unescaped runs go out in one append. For a"b,
    // "a" is copied, \" is written, runStart becomes 2, and the tail "b" is appended after the
    // loop.
    size_t runStart = 0;
    for (size_t i = 0; i < string.size(); ++i) {
        char escape = kEscapes[static_cast<uint8_t>(string[i])];
        if (escape != 0) {
            out.append(string, runStart, i - runStart);
            out += '\\';
            out += escape;
            runStart = i + 1;
        }
    }
    out.append(string, runStart, string.size() - runStart);
    out += '"';
}

}  // namespace velmo_json
