#pragma once

// The on-screen keyboard: a 320 × 216 panel of keys in a window of its own above the
// application's windows, sliding up from the bottom of the screen while a text field is first
// responder and down again when it resigns. Around each slide it posts the keyboard
// notifications on the default notification center, each carrying the keyboard's bounds under
// `kBoundsUserInfoKey` (a kit::Rect). Its keys type into the focused field through
// `TextInput`, as the host's keyboard does: letters (shift for one capital), a layer of digits
// and punctuation, space, delete and the return key. A process-wide singleton that owns its
// window; main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class Window;

class Keyboard : public View {
  public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 216;
    static constexpr double kSlideDuration = 0.3;
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";

    enum class State { Hidden, Showing, Shown, Hiding };

    static Keyboard& shared();

    // Slides the keyboard up (nothing when it is up or on its way up).
    void show();
    // Slides it down (nothing when it is down or on its way down).
    void hide();
    State state() const { return state_; }
    bool isVisible() const { return state_ != State::Hidden; }
    const std::shared_ptr<Window>& window() const { return window_; }
    // Down at once, without notifications (tests that reset the run loop).
    void resetForTesting();

    void drawRect(GraphicsContext& context, Rect dirtyRect) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;

  private:
    enum class KeyRole { Character, Shift, Delete, Layer, Space, Return };
    struct Key {
        Rect rect;
        KeyRole role;
        std::string label;
    };

    Keyboard();
    // The keys of the layer on show, in bounds coordinates.
    std::vector<Key> keys() const;
    const Key* keyAt(const std::vector<Key>& keys, Point point) const;
    void press(const Key& key);
    void post(const char* name);
    void slide(State during, State after, const char* notificationAfter);

    State state_ = State::Hidden;
    bool digits_ = false;
    bool shifted_ = false;
    std::optional<Rect> pressedKey_;
    unsigned slideGeneration_ = 0;
    std::shared_ptr<Window> window_;
};

}  // namespace kit
