#include "tools/torvane-contacts/VCardWriter.h"

#include <algorithm>
#include <array>

#include "kit/services/AddressBook.h"

namespace {

constexpr size_t kMaximumLineOctets = 75;

// The postal address components in the order of the ADR value (after the post office box and
// the extended address, which the address book does not keep).
constexpr std::array<std::string_view, 5> kAddressKeys = {"Street", "City", "State", "ZIP",
                                                          "Country"};

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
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
        if (const kit::Value* part = address.get(key); part && part->isString()) {
            value += vCardEscapedText(part->asString());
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
            line += ";VALUE=text:" + vCardEscapedText(entry.value.asString());
        } else {
            line += ":" + vCardEscapedText(entry.value.asString());
        }
        card += vCardFoldedLine(line);
    }
}

}  // namespace

std::string vCardEscapedText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string vCardParameterValue(std::string_view value) {
    std::string out;
    bool quote = false;
    for (char c : value) {
        switch (c) {
            case '^':
                out += "^^";
                break;
            case '\n':
                out += "^n";
                break;
            case '"':
                out += "^'";
                break;
            case '\r':
                break;
            default:
                quote = quote || c == ':' || c == ';' || c == ',' || c == ' ';
                out += c;
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string vCardFoldedLine(std::string_view line) {
    std::string out;
    size_t limit = kMaximumLineOctets;
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && isContinuationByte(line[cut])) {
            --cut;
        }
        out += line.substr(0, cut);
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kMaximumLineOctets - 1;  // the leading space counts
    }
    out += line;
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
