#pragma once

// JSON text for people: one member or item a line, indented by four spaces a level, keys in the
// order the value keeps them (ascending byte order). Strings and numbers are written by the ad
// client's JSON writer. Any thread.

#include <string>

#include "kit/core/Value.h"

namespace velmo::flex_preview {

std::string prettyJSON(const kit::Value& value);

}  // namespace velmo::flex_preview
