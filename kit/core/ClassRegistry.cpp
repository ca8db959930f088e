/*
 * A process-wide set of class names guarded by one mutex, held in a static that is never freed.
 * Because names are unique, registering a name twice and unregistering it once removes it.
 */
#include "kit/core/ClassRegistry.h"

#include <mutex>
#include <set>

namespace kit {

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> names;
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

}  // namespace

void ClassRegistry::registerClass(std::string name) {
    std::lock_guard lock(registry().mutex);
    registry().names.insert(std::move(name));
}

void ClassRegistry::unregisterClass(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    // Unregistering a name that is not present does nothing.
    if (auto it = registry().names.find(name); it != registry().names.end()) {
        registry().names.erase(it);
    }
}

bool ClassRegistry::classExists(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    return registry().names.contains(name);
}

}  // namespace kit
