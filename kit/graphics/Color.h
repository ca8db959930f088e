#pragma once

/// \file
/// An RGBA colour with components from 0 to 1 (not premultiplied). Plain value; any thread.

namespace kit {

/// An RGBA colour with components from 0 to 1, not premultiplied.
struct Color {
    ///@{
    /// A component, from 0 to 1.
    double red = 0, green = 0, blue = 0, alpha = 1;
    ///@}

    /// A colour of these components.
    static Color colorWithRed(double red, double green, double blue, double alpha) {
        return {red, green, blue, alpha};
    }
    /// A grey of brightness `white` (0 black, 1 white).
    static Color colorWithWhite(double white, double alpha) { return {white, white, white, alpha}; }
    ///@{
    /// An opaque named colour (clear: transparent black).
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    ///@}

    /// This colour with another alpha.
    Color withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    /// Equal when every component is.
    bool operator==(const Color&) const = default;
};

}  // namespace kit
