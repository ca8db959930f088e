#pragma once

// How script calls cross into the page: the engine takes only texts, numbers and dictionaries
// as function arguments, so a call's arguments travel as one JSON text argument that the page
// reads with JSON.parse (values, never script text), and results come back as kit values. Main
// thread.

#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "kit/core/Value.h"

namespace desktop {

// The name of the one argument that carries the JSON text of a call's arguments.
inline constexpr const char* kArgumentsParameter = "velmoArgumentsJSON";

// The function body that unpacks the JSON argument into parameters named like the keys of
// `arguments` (a dictionary, or null for none) and runs `body` with them; nullopt when a key
// is not a script identifier.
std::optional<std::string> functionBodyWithArguments(const std::string& body,
                                                     const kit::Value& arguments);

// A script result: undefined, functions and other values without a JSON form become null.
// Nesting deeper than `kMaxScriptValueDepth` is cut off as null, which also ends cycles.
inline constexpr int kMaxScriptValueDepth = 64;
kit::Value valueFromScript(JSCValue* value);

}  // namespace desktop
