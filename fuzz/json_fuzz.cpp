// Feeds arbitrary bytes to both reader entries and checks that whatever is read is written back
// as text that reads back to an equal tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

namespace {

void checkRoundTrip(const kit::Value& value) {
    std::string written = CJSONSerializer().serializeObject(value);
    auto reread = CJSONDeserializer().deserialize(written);
    if (!reread || !(*reread == value)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CJSONDeserializer deserializer;
    kit::Error error;
    if (auto dictionary = deserializer.deserializeAsDictionary(bytes, &error)) {
        checkRoundTrip(*dictionary);
    }
    if (auto value = deserializer.deserialize(bytes, &error)) {
        checkRoundTrip(*value);
    }
    return 0;
}
