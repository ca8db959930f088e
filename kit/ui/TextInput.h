#pragma once

// Typed text on its way to the focused text field: a field that takes the keyboard focus makes
// itself the target, and the text a host's input method composes, and the typing keys that
// `KeyboardFocus` does not take, come to `TextInput`, which passes them on. The target is not
// owned. Process-wide; main thread only.

#include <memory>
#include <string>

namespace kit {

// Keys beyond typed text (Return arrives as "\n" text) and erasing.
enum class Key { Escape, Left, Right, Home, End };
// Whether a caret key moves the caret or grows the selection (shift).
enum class KeySelection { Move, Extend };

class TextInputTarget {
  public:
    virtual ~TextInputTarget() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // A target that has no use for a key ignores it.
    virtual void pressKey(Key, KeySelection) {}
};

class TextInput {
  public:
    // The field that receives typing; nullptr: none.
    static void setTarget(const std::shared_ptr<TextInputTarget>& target);
    static std::shared_ptr<TextInputTarget> target();

    // Each false when no field has the focus (the host may then use the key itself).
    static bool insertText(const std::string& text);
    static bool deleteBackward();
    static bool pressKey(Key key, KeySelection selection = KeySelection::Move);
};

}  // namespace kit
