#include "kit/core/EventLog.h"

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

}  // namespace

const Value* Event::field(std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

void EventLog::deliver(std::string_view type, Event::Fields fields) {
    // A copy, so that the sink may replace itself.
    auto sink = installed().sink;
    if (!sink) {
        return;
    }
    sink(Event{RunLoop::main().now() - installed().origin, std::string(type), std::move(fields)});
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
