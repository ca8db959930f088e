#pragma once

// The event log, for automation and diagnosis: one record for each thing the platform is asked
// to do or the user is shown (a URL handed to the platform, a page load, an ad received, a click
// reported, ...). `record` hands each event to the installed sink (the application writes them
// to its --events file as JSON lines); without a sink, events are dropped and their fields are
// never built. Every event carries "t", the seconds since the sink was installed on the main run
// loop's clock. Process-wide; main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/core/EventType.h"
#include "kit/core/Value.h"

namespace kit {

struct Event {
    using Fields = std::vector<std::pair<std::string, Value>>;

    double t = 0;
    std::string type = {};
    // The event's own fields, in the order they were given.
    Fields fields = {};

    // The field of that name; nullptr when absent.
    const Value* field(std::string_view name) const;
};

using EventSink = std::function<void(const Event& event)>;

class EventLog {
  public:
    // Hands {t, type's name, buildFields()} to the sink. `buildFields`, returning Event::Fields
    // named as the type declares them, is called only while a sink is installed, so nothing is
    // built for a log nobody reads.
    template <typename BuildFields>
    requires std::is_invocable_r_v<Event::Fields, BuildFields&>
    static void record(EventType type, BuildFields&& buildFields) {
        if (isRecording()) {
            deliver(type, buildFields());
        }
    }
    // Hands {t, type's name} to the sink.
    static void record(EventType type) { deliver(type, {}); }
    // True while a sink is installed.
    static bool isRecording();
    // Replaces the sink (nullptr drops events) and starts counting "t" from now; returns the
    // previous sink.
    static EventSink setSink(EventSink sink);

  private:
    static void deliver(EventType type, Event::Fields fields);
};

// Captures every event for as long as it lives (tests).
class EventCapture {
  public:
    EventCapture();
    ~EventCapture();
    EventCapture(const EventCapture&) = delete;
    EventCapture& operator=(const EventCapture&) = delete;

    const std::vector<Event>& events() const { return events_; }
    // The events' types, in order.
    std::vector<std::string> types() const;
    // The events of that type, in order.
    std::vector<Event> ofType(std::string_view type) const;

  private:
    std::vector<Event> events_;
    EventSink previous_;
};

}  // namespace kit
