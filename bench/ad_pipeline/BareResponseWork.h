#pragma once

// What the baseline does with a response besides receiving it, as the client does with the same
// response, but with the bare libraries: an image is decoded by gdk-pixbuf (the client's image
// decoder), a JSON answer is parsed into a document by RapidJSON. Free functions; main thread.

#include <string_view>

enum class ResponseKind { Image, JSON, Other };

// The kind of a response from its Content-Type.
ResponseKind responseKindOf(std::string_view contentType);

// False when the image does not decode.
bool decodeImage(std::string_view bytes);
// False when the text is not JSON.
bool parseJSON(std::string_view text);

// Decodes or parses `body` as its kind asks; true for other kinds.
bool workOn(ResponseKind kind, std::string_view body);
