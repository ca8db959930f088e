/*
 * Keeps the process's one event sink and the run-loop time it was installed at. The header's
 * record checks isRecording before building fields; deliver stamps each event with seconds since
 * that time and the type's name; setSink swaps the sink and restarts the clock. EventCapture
 * installs a sink that appends to its vector and puts the previous sink back when destroyed, so
 * nested captures must end in the reverse order of starting.
 */
#include "kit/core/EventLog.h"

#include <cassert>

#include "kit/core/RunLoop.h"

namespace kit {

namespace {

struct Installed {
    EventSink sink;
    double origin = 0;
};

Installed& installed() {
    static auto* current = new Installed;
    return *current;
}

// True when every field is one the event's type declares (checked in debug builds).
[[maybe_unused]] bool fieldsAreDeclared(const EventTypeInfo& info, const Event::Fields& fields) {
    std::string_view declared = info.fields;
    for (const auto& [name, value] : fields) {
        size_t at = declared.find(name);
        // A match must be a whole space-separated word: "code" in "url code" starts at 4 after a
        // space and ends the string, but "ur" in "url" is followed by "l" and fails.
        bool wholeWord = at != std::string_view::npos && (at == 0 || declared[at - 1] == ' ') &&
                         (at + name.size() == declared.size() || declared[at + name.size()] == ' ');
        if (!wholeWord) {
            return false;
        }
    }
    return true;
}

}  // namespace

const Value* Event::field(std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

void EventLog::deliver(EventType type, Event::Fields fields) {
    // A copy, so that the sink may replace itself.
    auto sink = installed().sink;
    if (!sink) {
        return;
    }
    const EventTypeInfo& info = eventTypeInfo(type);
    assert(fieldsAreDeclared(info, fields));
    sink(Event{RunLoop::main().now() - installed().origin, std::string(info.name),
               std::move(fields)});
}

bool EventLog::isRecording() {
    return bool(installed().sink);
}

EventSink EventLog::setSink(EventSink sink) {
    installed().origin = RunLoop::main().now();
    return std::exchange(installed().sink, std::move(sink));
}

EventCapture::EventCapture()
    : previous_(EventLog::setSink([this](const Event& event) { events_.push_back(event); })) {}

EventCapture::~EventCapture() {
    // Restoring the previous sink also restarts "t" from now.
    EventLog::setSink(std::move(previous_));
}

std::vector<std::string> EventCapture::types() const {
    std::vector<std::string> types;
    for (const auto& event : events_) {
        types.push_back(event.type);
    }
    return types;
}

std::vector<Event> EventCapture::ofType(std::string_view type) const {
    std::vector<Event> found;
    for (const auto& event : events_) {
        if (event.type == type) {
            found.push_back(event);
        }
    }
    return found;
}

}  // namespace kit
