/*
 * Forwards typing to a single process-wide target held weakly, so a field that is destroyed simply
 * stops receiving it.
 */
#include "kit/ui/TextInput.h"

namespace kit {

namespace {

std::weak_ptr<TextInputTarget>& focusedTarget() {
    // Never deleted, so the slot outlives static destruction.
    static auto* target = new std::weak_ptr<TextInputTarget>;
    return *target;
}

}  // namespace

void TextInput::setTarget(const std::shared_ptr<TextInputTarget>& target) {
    focusedTarget() = target;
}

std::shared_ptr<TextInputTarget> TextInput::target() {
    return focusedTarget().lock();
}

bool TextInput::insertText(const std::string& text) {
    auto target = TextInput::target();
    if (target) {
        target->insertText(text);
    }
    // Reports whether a target existed, whether or not it used the text.
    return target != nullptr;
}

bool TextInput::pressKey(Key key, KeySelection selection) {
    auto target = TextInput::target();
    if (target) {
        target->pressKey(key, selection);
    }
    return target != nullptr;
}

bool TextInput::deleteBackward() {
    auto target = TextInput::target();
    if (target) {
        target->deleteBackward();
    }
    return target != nullptr;
}

}  // namespace kit
