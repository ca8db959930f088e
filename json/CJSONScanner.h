#pragma once

// CJSONScanner: the recursive-descent JSON reader built on CDataScanner. It reads strict JSON
// plus a few lenient forms (trailing commas, missing values, literal prefixes such as "truex",
// numbers as the longest run of number bytes) into kit::Value trees, and reports failures as
// kit::Error in "CJSONScannerErrorDomain". Input in UTF-16 or UTF-32 (recognised by its zero
// bytes) is converted to UTF-8 first. Nesting is limited to kMaximumDepth levels. Each scanner
// is used by one thread at a time; CJSONDeserializer makes one per call.

#include <optional>
#include <string>

#include "json/CDataScanner.h"
#include "kit/core/Error.h"
#include "kit/core/Value.h"

namespace velmo_json {

class CJSONScanner : public CDataScanner {
  public:
    static constexpr int kMaximumDepth = 512;
    static constexpr const char* kErrorDomain = "CJSONScannerErrorDomain";

    // A new JSON scanner over `data`, converted to UTF-8 first when it is UTF-16 or UTF-32.
    static std::shared_ptr<CJSONScanner> create(Data data);

    void setData(Data data) override;
    void setBytes(std::string_view bytes) override;

    // Any value. Succeeds with *object = std::nullopt when no value starts at the cursor.
    bool scanJSONObject(std::optional<kit::Value>* object, kit::Error* error);
    // An object, starting exactly at the cursor.
    bool scanJSONDictionary(kit::Value* dictionary, kit::Error* error);
    // An array, starting exactly at the cursor.
    bool scanJSONArray(kit::Value* array, kit::Error* error);
    // A string; skips white space first.
    bool scanJSONStringConstant(std::string* string, kit::Error* error);
    bool scanJSONNumberConstant(double* number, kit::Error* error);
    // The longest run of bytes before the next double quote, backslash or the end.
    bool scanNotQuoteCharactersIntoString(std::optional<std::string>* string);

  private:
    using Parser = bool (CJSONScanner::*)(kit::ValueBuilder&);
    bool scanContainer(Parser parse, kit::Value* container, kit::Error* error);

    // The parse* functions push what they read onto the builder. On failure they set
    // errorCode_, which every enclosing construct overwrites with its own.
    bool parseValue(kit::ValueBuilder& builder);
    bool parseDictionary(kit::ValueBuilder& builder);
    bool parseArray(kit::ValueBuilder& builder);
    bool parseNumber(kit::ValueBuilder& builder);
    // *string views the input or buffer_, valid until the next string is read.
    bool readString(std::string_view* string);
    bool appendEscape();
    bool appendUnicodeEscape();
    // Moves past the bytes up to the next double quote, backslash or the end; false if they
    // are not valid UTF-8.
    bool skipNotQuoteCharacters();
    bool matchLiteral(std::string_view literal);
    bool fail(int code, const uint8_t* restoreTo);
    void reportError(kit::Error* error) const;

    int errorCode_ = 0;
    int depth_ = 0;
    std::string buffer_;
};

}  // namespace velmo_json
