// Feeds arbitrary bytes to both reader entries and checks that every container read is written
// back as text that reads back to an equal tree. (A top-level string is not checked: its raw
// zero bytes, which the writer keeps, can make the text look like UTF-16 or UTF-32.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace {

void checkRoundTrip(const kit::Value& value) {
    std::string written = velmo_json::CJSONSerializer().serializeObject(value);
    auto reread = velmo_json::CJSONDeserializer().deserialize(written);
    if (!reread || !(*reread == value)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    velmo_json::CJSONDeserializer deserializer;
    kit::Error error;
    if (auto dictionary = deserializer.deserializeAsDictionary(bytes, &error)) {
        checkRoundTrip(*dictionary);
    }
    auto value = deserializer.deserialize(bytes, &error);
    if (value && (value->isArray() || value->isDictionary())) {
        checkRoundTrip(*value);
    }
    return 0;
}
