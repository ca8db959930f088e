/*
 * Drives kit's run loop from GLib's default main context through one custom GSource. `prepare`
 * mirrors the loop's watched descriptors into GLib descriptor watches and turns its next deadline
 * into a poll timeout; `check` and `dispatch` then pass the descriptors GLib reported ready to
 * `RunLoop::dispatch`. `runOnce` and `run` only drive GLib, which calls back into the source.
 */
#include "hosts/desktop/GLibRunLoopBackend.h"

#include <cmath>
#include <map>
#include <vector>

#include "kit/core/RunLoop.h"

namespace desktop {

namespace {

GIOCondition toCondition(kit::FdEvents events) {
    unsigned condition = 0;
    if (unsigned(events) & unsigned(kit::FdEvents::Read)) {
        condition |= G_IO_IN;
    }
    if (unsigned(events) & unsigned(kit::FdEvents::Write)) {
        condition |= G_IO_OUT;
    }
    return GIOCondition(condition);
}

// Hang-up and error count as both readable and writable, so a handler waiting for either event
// runs when the descriptor fails or closes.
unsigned fromCondition(GIOCondition condition) {
    unsigned events = 0;
    if (condition & (G_IO_IN | G_IO_HUP | G_IO_ERR)) {
        events |= unsigned(kit::FdEvents::Read);
    }
    if (condition & (G_IO_OUT | G_IO_HUP | G_IO_ERR)) {
        events |= unsigned(kit::FdEvents::Write);
    }
    return events;
}

}  // namespace

// The GLib source; GLib allocates it (plain memory), so the C++ state lives behind a pointer.
struct GLibRunLoopBackend::Source {
    struct Watch {
        GIOCondition condition;
        gpointer tag;
    };
    struct State {
        kit::RunLoop* loop;
        std::map<int, Watch> watches;  // by descriptor
    };

    GSource base;
    State* state;

    static GSourceFuncs functions;

    static Source* create(kit::RunLoop& loop) {
        auto* source = reinterpret_cast<Source*>(g_source_new(&functions, sizeof(Source)));
        source->state = new State{&loop, {}};
        return source;
    }

    // Makes GLib watch exactly the loop's descriptors (one entry per descriptor).
    void syncDescriptors() {
        // Entries for one descriptor are merged: a Read entry and a Write entry for fd 5 become a
        // single watch for G_IO_IN | G_IO_OUT.
        std::map<int, unsigned> wanted;
        for (const auto& descriptor : state->loop->watchedDescriptors()) {
            wanted[descriptor.fd] |= unsigned(descriptor.events);
        }
        // Watches for descriptors the loop no longer lists are removed first; `erase` returns the
        // next iterator so the walk continues.
        for (auto it = state->watches.begin(); it != state->watches.end();) {
            if (wanted.contains(it->first)) {
                ++it;
                continue;
            }
            g_source_remove_unix_fd(&base, it->second.tag);
            it = state->watches.erase(it);
        }
        for (auto [fd, events] : wanted) {
            GIOCondition condition = toCondition(kit::FdEvents(events));
            auto it = state->watches.find(fd);
            if (it == state->watches.end()) {
                state->watches[fd] = {condition, g_source_add_unix_fd(&base, fd, condition)};
            } else if (it->second.condition != condition) {
                g_source_modify_unix_fd(&base, it->second.tag, condition);
                it->second.condition = condition;
            }
        }
    }

    std::vector<kit::ReadyDescriptor> readyDescriptors() {
        std::vector<kit::ReadyDescriptor> ready;
        for (const auto& [fd, watch] : state->watches) {
            // `g_source_query_unix_fd` answers the events of the last poll; descriptors with none
            // are left out.
            if (unsigned events = fromCondition(g_source_query_unix_fd(&base, watch.tag))) {
                ready.push_back({fd, events});
            }
        }
        return ready;
    }

    bool workIsDue() const { return state->loop->secondsUntilNextWork() == 0.0; }

    static gboolean prepare(GSource* base, gint* timeout) {
        auto* self = reinterpret_cast<Source*>(base);
        self->syncDescriptors();
        auto wait = self->state->loop->secondsUntilNextWork();
        *timeout = wait ? gint(std::min(std::ceil(*wait * 1000), double(G_MAXINT))) : -1;
        // A zero timeout means work is already due, so the source is ready without polling.
        return *timeout == 0;
    }

    static gboolean check(GSource* base) {
        auto* self = reinterpret_cast<Source*>(base);
        // After the poll the source is ready if a deadline passed meanwhile or any descriptor
        // reported events.
        return self->workIsDue() || !self->readyDescriptors().empty();
    }

    static gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
        auto* self = reinterpret_cast<Source*>(base);
        auto ready = self->readyDescriptors();
        self->state->loop->dispatch(ready);
        return G_SOURCE_CONTINUE;
    }

    // Runs when the last reference goes, deleting the C++ state that GLib's plain allocation
    // cannot destroy.
    static void finalize(GSource* base) { delete reinterpret_cast<Source*>(base)->state; }
};

GSourceFuncs GLibRunLoopBackend::Source::functions = {
    .prepare = prepare,
    .check = check,
    .dispatch = dispatch,
    .finalize = finalize,
    .closure_callback = nullptr,
    .closure_marshal = nullptr,
};

GLibRunLoopBackend::GLibRunLoopBackend(kit::RunLoop& loop)
    : source_(Source::create(loop)), mainLoop_(g_main_loop_new(nullptr, FALSE)) {
    // The context holds its own reference once attached; the destructor destroys the source, then
    // drops the reference taken by `g_source_new`.
    g_source_attach(&source_->base, nullptr);
}

GLibRunLoopBackend::~GLibRunLoopBackend() {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
    g_main_loop_unref(mainLoop_);
}

void GLibRunLoopBackend::runOnce(kit::RunLoop&, double maxWaitSeconds) {
    if (maxWaitSeconds <= 0) {
        g_main_context_iteration(nullptr, FALSE);
        return;
    }
    // A time-out source bounds the wait; whatever is dispatched first ends the iteration.
    GSource* limit = g_timeout_source_new(guint(std::min(maxWaitSeconds * 1000, double(G_MAXINT))));
    g_source_set_callback(
        limit, [](gpointer) { return gboolean(G_SOURCE_REMOVE); }, nullptr, nullptr);
    g_source_attach(limit, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // Destroying the timer afterwards keeps one that did not fire from waking a later iteration.
    g_source_destroy(limit);
    g_source_unref(limit);
}

void GLibRunLoopBackend::run(kit::RunLoop& loop) {
    // A loop already stopped does not enter GLib's loop, which would otherwise run until a later
    // `stop`.
    if (!loop.isStopped()) {
        g_main_loop_run(mainLoop_);
    }
}

void GLibRunLoopBackend::stop() {
    g_main_loop_quit(mainLoop_);
}

}  // namespace desktop
