#pragma once

// The kinds of event the event log records, each with its name in the log and the names of its
// fields: the one list of them (README's description of the --events log is checked against
// it). A new kind of event is one row here. Constant; any thread.

#include <array>
#include <cstddef>
#include <string_view>

namespace kit {

enum class EventType {
    OpenURL,
    WebLoad,
    WebFailed,
    WebCrashed,
    Click,
    AdReceived,
    AdFailed,
    Alert,
    Present,
    Dismiss,
    AddressBookSave,
    AddressBookFailed,
    Search,
    Bridge,
    WindowPainted,
    Tab,
    Focus,
};

struct EventTypeInfo {
    EventType type;
    std::string_view name;
    // The names of the event's fields, separated by spaces, in the order they are recorded.
    std::string_view fields;
};

inline constexpr std::array kEventTypes = {
    EventTypeInfo{EventType::OpenURL, "open-url", "url"},
    EventTypeInfo{EventType::WebLoad, "web-load", "url"},
    EventTypeInfo{EventType::WebFailed, "web-failed", "url code"},
    EventTypeInfo{EventType::WebCrashed, "web-crashed", "url reason"},
    EventTypeInfo{EventType::Click, "click", "url"},
    EventTypeInfo{EventType::AdReceived, "ad-received", ""},
    EventTypeInfo{EventType::AdFailed, "ad-failed", "kind code description"},
    EventTypeInfo{EventType::Alert, "alert", "title message buttons"},
    EventTypeInfo{EventType::Present, "present", "class"},
    EventTypeInfo{EventType::Dismiss, "dismiss", "class"},
    EventTypeInfo{EventType::AddressBookSave, "address-book-save", "organization"},
    EventTypeInfo{EventType::AddressBookFailed, "address-book-failed", "organization reason"},
    EventTypeInfo{EventType::Search, "search", "query"},
    EventTypeInfo{EventType::Bridge, "bridge", "command parameters"},
    EventTypeInfo{EventType::WindowPainted, "window-painted", ""},
    EventTypeInfo{EventType::Tab, "tab", "index"},
    EventTypeInfo{EventType::Focus, "focus", "role name"},
};

constexpr const EventTypeInfo& eventTypeInfo(EventType type) {
    return kEventTypes[static_cast<size_t>(type)];
}

// Each row sits at its type's index, so the lookup above needs no search.
static_assert([] {
    for (size_t index = 0; index < kEventTypes.size(); ++index) {
        if (static_cast<size_t>(kEventTypes[index].type) != index) {
            return false;
        }
    }
    return true;
}());

}  // namespace kit
