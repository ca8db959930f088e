/*
 * Keeps one process-wide `HostHooks`, made on first use and never destroyed, which `current` reads
 * and `install` swaps.
 */
#include "kit/ui/HostHooks.h"

#include <utility>

namespace kit {

namespace {

HostHooks& installedHooks() {
    static auto* hooks = new HostHooks;
    return *hooks;
}

}  // namespace

const HostHooks& HostHooks::current() {
    return installedHooks();
}

HostHooks HostHooks::install(HostHooks hooks) {
    return std::exchange(installedHooks(), std::move(hooks));
}

}  // namespace kit
