#pragma once

// bytes("..."): the bytes of a string literal that may hold NUL bytes, without its terminator,
// for tables of binary input.

#include <cstddef>
#include <string>

template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}
