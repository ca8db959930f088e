/*
 * Builds JSON text by hand. jsonQuoted walks its input one UTF-8 sequence at a time: single bytes
 * go to appendEscapedAscii, and longer sequences are copied whole. jsonStringArray joins quoted
 * items. base64 encodes raw bytes three at a time. withMembersRebased rewrites the prefixes of
 * string values by plain text search rather than by parsing.
 */
#include "JsonText.h"

#include <cstdint>

#include "kit/core/Text.h"

namespace adnet {
namespace {

void appendEscapedAscii(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
        static const char digits[] = "0123456789abcdef";
        out += "\\u00";
        out += digits[(c >> 4) & 0xF];
        out += digits[c & 0xF];
        return;
    }
    out += c;
}

}  // namespace

std::string jsonQuoted(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    while (!bytes.empty()) {
        const size_t length = kit::utf8SequenceLength(bytes);
        // A length of 0 marks a byte that starts no well-formed sequence. Only that one byte is
        // replaced and the walk resumes at the next byte, so a bad lead byte never swallows the
        // bytes after it.
        if (length == 0) {
            out += "\\ufffd";
            bytes.remove_prefix(1);
        } else if (length == 1) {
            appendEscapedAscii(out, bytes[0]);
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    out += '"';
    return out;
}

std::string jsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += jsonQuoted(items[i]);
    }
    out += "]";
    return out;
}

std::string base64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold 1 or 2 bytes. Missing bytes count as zeros, and every output
        // past index available becomes '='. For "M" (0x4D), the group 0x4D0000 gives T and Q, then
        // "==".
        const size_t available = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t j = 0; j < 3; ++j) {
            group = (group << 8) | (j < available ? static_cast<uint8_t>(bytes[i + j]) : 0);
        }
        for (size_t j = 0; j < 4; ++j) {
            out += j <= available ? alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return out;
}

std::string withMembersRebased(std::string json, const std::vector<std::string>& names,
                               const std::string& from, const std::string& to) {
    static constexpr const char* kSpace = " \t\r\n";
    for (const auto& name : names) {
        const std::string quotedName = "\"" + name + "\"";
        // Each match counts as a member name only when a colon follows after optional whitespace.
        // The search then resumes one byte past the match. A value that is not a string, or lacks
        // the `from` prefix, stays unchanged.
        for (size_t at = json.find(quotedName); at != std::string::npos;
             at = json.find(quotedName, at + 1)) {
            const size_t colon = json.find_first_not_of(kSpace, at + quotedName.size());
            if (colon == std::string::npos || json[colon] != ':') {
                continue;
            }
            const size_t quote = json.find_first_not_of(kSpace, colon + 1);
            if (quote != std::string::npos && json[quote] == '"' &&
                json.compare(quote + 1, from.size(), from) == 0) {
                json.replace(quote + 1, from.size(), to);
            }
        }
    }
    return json;
}

}  // namespace adnet
