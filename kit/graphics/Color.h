#pragma once

// An RGBA colour with components from 0 to 1 (not premultiplied). Plain value; any thread.

namespace kit {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color colorWithRed(double red, double green, double blue, double alpha) {
        return {red, green, blue, alpha};
    }
    static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }

    Color withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    bool operator==(const Color&) const = default;
};

}  // namespace kit
