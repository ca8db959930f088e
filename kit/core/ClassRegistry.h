#pragma once

// Class names known at run time, for code that asks whether some other library is linked into the
// process (the platform's look-up of a class by name). A library registers its names when it is
// loaded, for example from a static initialiser. Any thread.

#include <string>
#include <string_view>

namespace kit {

class ClassRegistry {
  public:
    static void registerClass(std::string name);
    static void unregisterClass(std::string_view name);
    static bool classExists(std::string_view name);
};

}  // namespace kit
