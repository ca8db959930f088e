/*
 * Spells a path by gathering its steps up to the document and writing them from the outermost step
 * inward.
 */
#include "adclient/flex/VelmoFlexMarkupPath.h"

#include <vector>

#include "adclient/flex/VelmoFlexMarkupValues.h"

namespace velmo {

namespace {

constexpr size_t kShownStepsEachEnd = 8;
constexpr size_t kMaxKeyBytes = 64;

}  // namespace

std::string VelmoFlexMarkupPath::text() const {
    std::vector<const VelmoFlexMarkupPath*> steps;
    for (const VelmoFlexMarkupPath* step = this; step->parent_; step = step->parent_) {
        steps.push_back(step);
    }
    std::string text;
    for (size_t i = steps.size(); i-- > 0;) {
        // After 8 leading steps, if more than 8 remain, one "…" step stands for the rest and i
        // jumps so that only the last 8 follow. So 20 steps print as 8, "…", 8, while 17 steps
        // print whole.
        if (steps.size() - 1 - i == kShownStepsEachEnd && i > kShownStepsEachEnd) {
            text += ".…";
            i = kShownStepsEachEnd;
            continue;
        }
        const VelmoFlexMarkupPath& step = *steps[i];
        if (!text.empty()) {
            text += '.';
        }
        text += VelmoFlexMarkupValues::prefixOfWholeCharacters(step.key_, kMaxKeyBytes);
        if (step.index_ != kNoIndex) {
            text += '[' + std::to_string(step.index_) + ']';
        }
    }
    return text;
}

}  // namespace velmo
