#pragma once

// Typed text on its way to the focused text field: a field that takes the keyboard focus makes
// itself the target, and a host hands every typed text and erase key to `TextInput`, which
// passes them on. The target is not owned. Process-wide; main thread only.

#include <memory>
#include <string>

namespace kit {

class TextInputTarget {
  public:
    virtual ~TextInputTarget() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

class TextInput {
  public:
    // The field that receives typing; nullptr: none.
    static void setTarget(const std::shared_ptr<TextInputTarget>& target);
    static std::shared_ptr<TextInputTarget> target();

    // Each false when no field has the focus (the host may then use the key itself).
    static bool insertText(const std::string& text);
    static bool deleteBackward();
};

}  // namespace kit
