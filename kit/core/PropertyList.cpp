#include "kit/core/PropertyList.h"

#include <charconv>
#include <cstdint>

namespace kit {

namespace {

void appendUTF8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

bool isHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
uint32_t joinSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// UTF-16 text (after its byte-order mark) as UTF-8; nothing for an odd length or a lone surrogate.
std::optional<std::string> utf16ToUTF8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2) {
        return std::nullopt;
    }
    auto unitAt = [&](size_t i) {
        auto first = uint8_t(bytes[i]), second = uint8_t(bytes[i + 1]);
        return bigEndian ? uint32_t(first << 8 | second) : uint32_t(second << 8 | first);
    };
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 3 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
            appendUTF8(out, joinSurrogates(unit, unitAt(i + 2)));
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> asUTF8(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF")) {
        return std::string(data.substr(3));
    }
    if (data.starts_with("\xFF\xFE")) {
        return utf16ToUTF8(data.substr(2), false);
    }
    if (data.starts_with("\xFE\xFF")) {
        return utf16ToUTF8(data.substr(2), true);
    }
    return std::string(data);
}

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
}

// A recursive-descent reader over the UTF-8 text.
class StringsReader {
  public:
    explicit StringsReader(std::string_view text) : text_(text) {}

    std::optional<StringsTable> read() {
        skipBlanks();
        bool braced = consume('{');
        StringsTable table;
        for (;;) {
            skipBlanks();
            if (atEnd() || (braced && peek() == '}')) {
                break;
            }
            if (!readEntry(table)) {
                return std::nullopt;
            }
        }
        if (braced && !consume('}')) {
            return std::nullopt;
        }
        skipBlanks();
        return atEnd() && !failed_ ? std::optional(std::move(table)) : std::nullopt;
    }

  private:
    bool readEntry(StringsTable& table) {
        auto key = readString();
        skipBlanks();
        if (!key) {
            return false;
        }
        if (consume(';')) {
            table.insert_or_assign(*key, *key);
            return true;
        }
        if (!consume('=')) {
            return false;
        }
        skipBlanks();
        auto value = readString();
        skipBlanks();
        if (!value || !consume(';')) {
            return false;
        }
        table.insert_or_assign(std::move(*key), std::move(*value));
        return true;
    }

    std::optional<std::string> readString() {
        if (consume('"')) {
            return readQuoted();
        }
        size_t start = position_;
        while (!atEnd() && isWordCharacter(peek())) {
            ++position_;
        }
        if (position_ == start) {
            return std::nullopt;
        }
        return std::string(text_.substr(start, position_ - start));
    }

    std::optional<std::string> readQuoted() {
        std::string out;
        while (!atEnd()) {
            char c = text_[position_++];
            if (c == '"') {
                return out;
            }
            if (c != '\\') {
                out += c;
            } else if (!readEscape(out)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool readEscape(std::string& out) {
        if (atEnd()) {
            return false;
        }
        char c = text_[position_++];
        switch (c) {
            case 'n':
                out += '\n';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 'a':
                out += '\a';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'v':
                out += '\v';
                return true;
            case 'u':
            case 'U':
                return readUnicodeEscape(out);
            default:
                break;
        }
        if (c >= '0' && c <= '7') {
            uint32_t value = uint32_t(c - '0');
            for (int digits = 1; digits < 3 && !atEnd() && peek() >= '0' && peek() <= '7';
                 ++digits) {
                value = value * 8 + uint32_t(text_[position_++] - '0');
            }
            appendUTF8(out, value);
            return true;
        }
        out += c;
        return true;
    }

    std::optional<uint32_t> readFourHexDigits() {
        if (position_ + 4 > text_.size()) {
            return std::nullopt;
        }
        uint32_t value = 0;
        auto digits = text_.data() + position_;
        if (std::from_chars(digits, digits + 4, value, 16).ptr != digits + 4) {
            return std::nullopt;
        }
        position_ += 4;
        return value;
    }

    bool readUnicodeEscape(std::string& out) {
        auto unit = readFourHexDigits();
        if (!unit) {
            return false;
        }
        if (isHighSurrogate(*unit) && text_.substr(position_, 2) == "\\u") {
            size_t saved = position_;
            position_ += 2;
            auto low = readFourHexDigits();
            if (low && isLowSurrogate(*low)) {
                appendUTF8(out, joinSurrogates(*unit, *low));
                return true;
            }
            position_ = saved;
        }
        // A lone surrogate cannot be written as UTF-8.
        appendUTF8(out, isHighSurrogate(*unit) || isLowSurrogate(*unit) ? 0xFFFD : *unit);
        return true;
    }

    void skipBlanks() {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++position_;
            } else if (text_.substr(position_, 2) == "//") {
                auto end = text_.find('\n', position_);
                position_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(position_, 2) == "/*") {
                auto end = text_.find("*/", position_ + 2);
                if (end == std::string_view::npos) {
                    failed_ = true;
                    position_ = text_.size();
                    return;
                }
                position_ = end + 2;
            } else {
                return;
            }
        }
    }

    bool atEnd() const { return position_ >= text_.size(); }
    char peek() const { return text_[position_]; }
    bool consume(char c) {
        if (!atEnd() && peek() == c) {
            ++position_;
            return true;
        }
        return false;
    }

    std::string_view text_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<StringsTable> propertyListFromStringsData(std::string_view data) {
    auto text = asUTF8(data);
    if (!text) {
        return std::nullopt;
    }
    return StringsReader(*text).read();
}

}  // namespace kit
