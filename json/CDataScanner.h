#pragma once

// CDataScanner: a cursor over an immutable byte buffer with small scan operations that test the
// bytes at the cursor, consume them on success and hand back what they consumed. It knows
// nothing of JSON (CJSONScanner builds the grammar on it). A character is one byte; consumed
// runs are decoded as UTF-8 only when they are handed out, and a run that is not valid UTF-8
// comes out as std::nullopt. No operation ever reads outside the buffer. One thread at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmo_json {

class CDataScanner {
  public:
    // An immutable, shared byte buffer; its identity matters to setData.
    using Data = std::shared_ptr<const std::string>;

    // A set of byte values (each byte is tested as a character code 0-255).
    class CharacterSet {
      public:
        CharacterSet() = default;
        explicit CharacterSet(std::string_view characters);
        bool contains(uint8_t byte) const { return members_[byte]; }

      private:
        std::array<bool, 256> members_{};
    };

    // A new scanner over `data`, with the cursor at its start.
    static std::shared_ptr<CDataScanner> create(Data data);

    CDataScanner();
    virtual ~CDataScanner() = default;
    CDataScanner(const CDataScanner&) = delete;
    CDataScanner& operator=(const CDataScanner&) = delete;

    // Setting the buffer already held does nothing; any other buffer (or nullptr) resets the
    // cursor to its start.
    virtual void setData(Data data);
    const Data& data() const { return data_; }
    // Scans bytes the caller owns and keeps alive and unchanged while they are scanned;
    // data() is then nullptr.
    virtual void setBytes(std::string_view bytes);

    uint32_t scanLocation() const { return static_cast<uint32_t>(current_ - start_); }
    // Offsets past the end are clamped to the end.
    void setScanLocation(uint32_t location);
    bool isAtEnd() const { return scanLocation() >= length_; }
    std::optional<std::string> remainingString() const;

    // The byte at the cursor, or 0 at the end.
    char16_t currentCharacter() const { return current_ < end_ ? *current_ : 0; }
    // The byte at the cursor, advancing past it; 0 without advancing at the end.
    char16_t scanCharacter();
    // Consumes the byte at the cursor if it equals character.
    bool scanCharacter(char16_t character) {
        if (current_ < end_ && *current_ == character) {
            ++current_;
            return true;
        }
        return false;
    }

    bool scanUTF8String(const char* string, std::optional<std::string>* out);
    bool scanString(std::string_view string, std::optional<std::string>* out);
    bool scanCharactersFromSet(const CharacterSet& set, std::optional<std::string>* out);
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::optional<std::string>* out);
    // Searches like strnstr: the search stops at the first zero byte.
    bool scanUpToString(std::string_view string, std::optional<std::string>* out);
    // The longest run of doubleCharacters, read as a double (see numberValue). A plus sign right
    // after an e or E belongs to the run too, so that exponents such as 1e+5 are read whole.
    bool scanNumber(double* out);

    // Skips the "C" locale's white space: space, \t, \n, \v, \f, \r.
    void skipWhitespace() {
        if (current_ < end_ && isWhitespace(*current_)) {
            skipWhitespaceRun();
        }
    }

    const CharacterSet& doubleCharacters() const { return doubleCharacters_; }
    void setDoubleCharacters(const CharacterSet& set) {
        doubleCharacters_ = set;
        defaultDoubleCharacters_ = false;
    }

    // The value of the longest leading part of run that is a decimal floating-point literal
    // (optional minus, digits, optional fraction, optional exponent with optional minus); 0 when
    // there is none. Overflow gives an infinity, underflow zero.
    static double numberValue(std::string_view run);

  protected:
    static bool isWhitespace(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
    static std::optional<std::string> decodeUTF8(std::string_view bytes);
    std::string_view remainingBytes() const {
        return {reinterpret_cast<const char*>(current_), static_cast<size_t>(end_ - current_)};
    }
    // Where the run of number bytes that starts at the cursor ends.
    const uint8_t* numberRunEnd() const {
        const uint8_t* p = current_;
        while (p < end_ && (doubleCharacters_.contains(*p) ||
                            (*p == '+' && p > current_ && (p[-1] | 0x20) == 'e'))) {
            ++p;
        }
        return p;
    }
    // Whether the number bytes are still the default ones (digits, e, E, - and .).
    bool hasDefaultDoubleCharacters() const { return defaultDoubleCharacters_; }
    std::string_view bytesFrom(const uint8_t* from) const {
        return {reinterpret_cast<const char*>(from), static_cast<size_t>(current_ - from)};
    }

    const uint8_t* start_ = nullptr;
    const uint8_t* end_ = nullptr;
    const uint8_t* current_ = nullptr;
    uint32_t length_ = 0;

  private:
    // Consumes the bytes that are (members) or are not (!members) in set.
    bool scanRun(const CharacterSet& set, bool members, std::optional<std::string>* out);
    void resetTo(std::string_view bytes);
    void skipWhitespaceRun();

    Data data_;
    CharacterSet doubleCharacters_;
    bool defaultDoubleCharacters_ = true;
};

}  // namespace velmo_json
