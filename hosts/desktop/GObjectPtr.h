#pragma once

// An owning reference to a GObject: unreferences it when destroyed. Move-only; takes over a
// reference (`adopt`) or adds one (`retain`), sinking floating references either way. Main thread.

#include <glib-object.h>

#include <utility>

namespace desktop {

template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over one reference (a floating one is sunk).
    static GObjectPtr adopt(T* object) {
        GObjectPtr pointer;
        pointer.object_ = object;
        if (object && g_object_is_floating(object)) {
            g_object_ref_sink(object);
        }
        return pointer;
    }
    // Adds a reference of its own.
    static GObjectPtr retain(T* object) {
        GObjectPtr pointer;
        pointer.object_ = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return pointer;
    }
    ~GObjectPtr() { reset(); }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (auto* object = std::exchange(object_, nullptr)) {
            g_object_unref(object);
        }
    }

  private:
    T* object_ = nullptr;
};

}  // namespace desktop
