/*
 * Turns the bytes of a strings file into a StringsTable. asUTF8 first picks the encoding from a
 * byte-order mark, then one StringsReader walks the text with a single cursor: blanks and
 * comments, then entries, until the end or a closing brace. Any malformed entry makes the whole
 * result nullopt. An unterminated block comment cannot be reported from skipBlanks, so it sets
 * failed_, which read checks last.
 */
#include "kit/core/PropertyList.h"

#include <cstdint>

#include "kit/core/Text.h"

namespace kit {

namespace {

// A UTF-8 mark is dropped, and a UTF-16 mark in either byte order sends the rest through
// utf16ToUTF8. That call yields nullopt for an odd byte count or a lone surrogate. Text without a
// mark is passed on unchanged and unchecked.
std::optional<std::string> asUTF8(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF")) {
        return std::string(data.substr(3));
    }
    if (data.starts_with("\xFF\xFE")) {
        return utf16ToUTF8(data.substr(2), ByteOrder::LittleEndian);
    }
    if (data.starts_with("\xFE\xFF")) {
        return utf16ToUTF8(data.substr(2), ByteOrder::BigEndian);
    }
    return std::string(data);
}

// These characters may appear unquoted. For example, `title = OK;` reads key "title" and value
// "OK". A space, quote, '=' or ';' ends the word.
bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
}

// A recursive-descent reader over the UTF-8 text.
class StringsReader {
  public:
    explicit StringsReader(std::string_view text) : text_(text) {}

    // The opening brace is optional, but once taken the closing one is required, and only blanks
    // and comments may follow it. Empty or blank-only text gives an empty table.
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
    // insert_or_assign lets a later entry with the same key replace an earlier one. A `"key";`
    // entry maps the key to itself.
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

    // Returns nullopt when the cursor is on neither a quote nor a word character, such as a stray
    // '=' where a key belongs.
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

    // The opening quote has already been consumed. Text that ends before the closing quote is a
    // failure.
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
        // Reads up to three octal digits: "\101" gives 65 ('A') and "\7" gives 7. The largest
        // value, 0777 (511), is still written as one UTF-8 code point.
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

    // The cursor moves only when four characters remain and they form a hex value.
    std::optional<uint32_t> readFourHexDigits() {
        if (position_ + 4 > text_.size()) {
            return std::nullopt;
        }
        auto value = hexValue(text_.substr(position_, 4));
        if (value) {
            position_ += 4;
        }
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
        appendUTF8(out, isSurrogate(*unit) ? kReplacementCharacter : *unit);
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

// The converted text lives in this local for the whole read, because StringsReader keeps only a
// view into it.
std::optional<StringsTable> propertyListFromStringsData(std::string_view data) {
    auto text = asUTF8(data);
    if (!text) {
        return std::nullopt;
    }
    return StringsReader(*text).read();
}

}  // namespace kit
