#pragma once

/// \file
/// CJSONDeserializer: the entry the ad client calls to turn response bytes into a kit::Value.
/// Stateless; each call makes its own CJSONScanner, so any thread may call it (ad responses are
/// decoded on a background thread). Bytes after the top-level value are never examined.

#include <memory>
#include <optional>
#include <string_view>

#include "kit/core/Error.h"
#include "kit/core/Value.h"

namespace velmo_json {

/// What a reader of dictionaries from bytes provides.
class CDeserializerProtocol {
  public:
    virtual ~CDeserializerProtocol() = default;
    /// The dictionary that `data` holds, or std::nullopt with *error set.
    virtual std::optional<kit::Value> deserializeAsDictionary(std::string_view data,
                                                              kit::Error* error) = 0;
};

/// The JSON reader's entry: bytes in, a kit::Value out.
class CJSONDeserializer : public CDeserializerProtocol {
  public:
    /// The domain of the reader's errors.
    static constexpr const char* kErrorDomain = "CJSONDeserializerErrorDomain";

    /// A reader.
    static std::shared_ptr<CJSONDeserializer> deserializer();

    /// A dictionary that must start at the first byte, or std::nullopt with *error set. Empty
    /// data fails in "CJSONDeserializerErrorDomain" with code -1 and no description.
    std::optional<kit::Value> deserializeAsDictionary(std::string_view data,
                                                      kit::Error* error = nullptr) override;
    /// Any top-level value after optional white space. Succeeds with std::nullopt (and leaves
    /// *error alone) when no value starts there.
    std::optional<kit::Value> deserialize(std::string_view data, kit::Error* error = nullptr);
};

}  // namespace velmo_json
