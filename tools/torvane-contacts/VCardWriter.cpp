#include "tools/torvane-contacts/VCardWriter.h"

#include <algorithm>
#include <array>

#include "json/CJSONSerializer.h"
#include "kit/core/Text.h"
#include "kit/services/AddressBook.h"

namespace {

constexpr size_t kMaximumLineOctets = 75;

// The postal address components in the order of the ADR value (after the post office box and
// the extended address, which the address book does not keep).
constexpr std::array<std::string_view, 5> kAddressKeys = {"Street", "City", "State", "ZIP",
                                                          "Country"};

// Takes the next character off text: malformed UTF-8 as U+FFFD, every line end (CRLF, CR or LF)
// as one "\n".
char32_t takeCharacter(std::string_view& text) {
    kit::UTF8Character character = kit::firstUTF8Character(text);
    text.remove_prefix(character.length);
    if (character.codePoint == '\r') {
        if (text.starts_with('\n')) {
            text.remove_prefix(1);
        }
        return '\n';
    }
    return character.codePoint;
}

// Values and parameters may hold tabs but no other control character.
bool isAllowedAsItIs(char32_t codePoint) {
    return codePoint == '\t' || !kit::isControlCharacter(codePoint);
}

// A multi-value entry or address component as text: strings as they are, null as nothing, any
// other value (a ZIP code stored as a number) as its JSON text.
std::string valueText(const kit::Value& value) {
    if (value.isString()) {
        return std::string(value.asString());
    }
    if (value.isNull()) {
        return "";
    }
    return velmo_json::CJSONSerializer::serializer()->serializeObject(value);
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            value |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

std::string_view pictureType(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG")) {
        return "image/png";
    }
    if (bytes.starts_with("\xFF\xD8")) {
        return "image/jpeg";
    }
    if (bytes.starts_with("GIF8")) {
        return "image/gif";
    }
    return "application/octet-stream";
}

// Labels the standard knows become TYPE; any other label is kept as X-LABEL.
std::string labelParameter(std::string_view label, bool isPhone) {
    static constexpr std::array<std::string_view, 2> kTypes = {"work", "home"};
    static constexpr std::array<std::string_view, 7> kPhoneTypes = {
        "cell", "fax", "voice", "text", "video", "pager", "textphone"};
    bool known =
        std::find(kTypes.begin(), kTypes.end(), label) != kTypes.end() ||
        (isPhone && std::find(kPhoneTypes.begin(), kPhoneTypes.end(), label) != kPhoneTypes.end());
    return (known ? ";TYPE=" : ";X-LABEL=") + vCardParameterValue(label);
}

std::string addressValue(const kit::Value& address) {
    std::string value = ";";  // post office box, extended address
    for (std::string_view key : kAddressKeys) {
        value += ';';
        if (const kit::Value* part = address.get(key)) {
            value += vCardEscapedText(valueText(*part));
        }
    }
    return value;
}

void appendMultiValue(std::string& card, std::string_view name,
                      const std::optional<kit::MultiValue>& values) {
    if (!values) {
        return;
    }
    for (const auto& entry : *values) {
        std::string line(name);
        line += labelParameter(entry.label, name == "TEL");
        if (name == "ADR") {
            line += ":" + addressValue(entry.value);
        } else if (name == "TEL") {
            line += ";VALUE=text:" + vCardEscapedText(valueText(entry.value));
        } else {
            line += ":" + vCardEscapedText(valueText(entry.value));
        }
        card += vCardFoldedLine(line);
    }
}

}  // namespace

std::string vCardEscapedText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t character = takeCharacter(text);
        if (character == '\\' || character == ',' || character == ';') {
            out += '\\';
            out += static_cast<char>(character);
        } else if (character == '\n') {
            out += "\\n";
        } else if (isAllowedAsItIs(character)) {
            kit::appendUTF8(out, character);
        }
    }
    return out;
}

std::string vCardParameterValue(std::string_view value) {
    std::string out;
    bool quote = false;
    while (!value.empty()) {
        char32_t character = takeCharacter(value);
        if (character == '^') {
            out += "^^";
        } else if (character == '\n') {
            out += "^n";
        } else if (character == '"') {
            out += "^'";
        } else if (isAllowedAsItIs(character)) {
            quote = quote || character == ':' || character == ';' || character == ',' ||
                    character == ' ';
            kit::appendUTF8(out, character);
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

// Steps by whole characters, a malformed byte counting as one, so every step takes at least one
// octet and no character is split.
std::string vCardFoldedLine(std::string_view line) {
    std::string out;
    size_t octetsOnLine = 0;
    while (!line.empty()) {
        size_t length = kit::firstUTF8Character(line).length;
        if (octetsOnLine + length > kMaximumLineOctets) {
            out += "\r\n ";
            octetsOnLine = 1;  // the leading space counts
        }
        out.append(line.substr(0, length));
        line.remove_prefix(length);
        octetsOnLine += length;
    }
    out += "\r\n";
    return out;
}

std::string vCardForRecord(const kit::AddressBookRecord& record) {
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    bool isOrganization = record.kind == kit::PersonKind::Organization;
    card += isOrganization ? "KIND:org\r\n" : "KIND:individual\r\n";
    std::string name = vCardEscapedText(record.organization.value_or(""));
    card += vCardFoldedLine("FN:" + name);
    if (record.organization) {
        card += vCardFoldedLine("ORG:" + name);
    }
    appendMultiValue(card, "TEL", record.phones);
    appendMultiValue(card, "EMAIL", record.emails);
    appendMultiValue(card, "ADR", record.addresses);
    appendMultiValue(card, "URL", record.urls);
    if (record.note) {
        card += vCardFoldedLine("NOTE:" + vCardEscapedText(*record.note));
    }
    if (record.imageData) {
        card += vCardFoldedLine("PHOTO:data:" + std::string(pictureType(*record.imageData)) +
                                ";base64," + base64(*record.imageData));
    }
    card += "END:VCARD\r\n";
    return card;
}
