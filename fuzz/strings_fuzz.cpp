// Feeds arbitrary bytes to the strings-table reader (UTF-8 and UTF-16 with a byte-order mark):
// the sanitizers catch any read past the data, overflow or leak.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kit/core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::propertyListFromStringsData(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
