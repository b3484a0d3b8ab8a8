// Orientation in one place: the EXIF Orientation value, the platform's orientation tag, the
// editor's rotation code (2 upright, 1 turned right, 3 turned left, 4 upside down) and
// the engine's input rotation that shows stored pixels upright, for all eight cases.
#pragma once

#include <array>

#include "PrismelTypes.h"
#include "platform/Image.h"

namespace ardeno {

struct OrientationCase {
    int exif;
    ImageOrientation tag;
    // The editor's rotation code; the mirrored tags keep code 2 (their pixels are made upright at
    // import, and the code only turns).
    int rotationCode;
    // Whether the code's turn swaps width and height (quarter turns of the four plain tags).
    bool swapsSides;
    prismel::PrismelInputRotation upright;
};

inline constexpr std::array<OrientationCase, 8> kOrientationCases{{
    {1, ImageOrientation::Up, 2, false, prismel::noRotation},
    {2, ImageOrientation::UpMirrored, 2, false, prismel::flipHorizontal},
    {3, ImageOrientation::Down, 4, false, prismel::rotate180},
    {4, ImageOrientation::DownMirrored, 2, false, prismel::flipVertical},
    {5, ImageOrientation::LeftMirrored, 2, false, prismel::rotateRightFlipVertical},
    {6, ImageOrientation::Right, 1, true, prismel::rotateRight},
    {7, ImageOrientation::RightMirrored, 2, false, prismel::rotateRightFlipHorizontal},
    {8, ImageOrientation::Left, 3, true, prismel::rotateLeft},
}};

constexpr const OrientationCase& orientationCase(ImageOrientation tag) {
    for (const OrientationCase& c : kOrientationCases)
        if (c.tag == tag) return c;
    return kOrientationCases[0];
}

// The engine's rotation for a rotation code (the plain tags' turns; anything else is upright).
constexpr prismel::PrismelInputRotation inputRotationForCode(int code) {
    for (const OrientationCase& c : kOrientationCases)
        if (c.rotationCode == code && c.rotationCode != 2) return c.upright;
    return prismel::noRotation;
}

// The tag whose display transform undoes `tag`'s: quarter turns swap, mirrors are their own inverse.
constexpr ImageOrientation inverseOrientation(ImageOrientation tag) {
    switch (tag) {
        case ImageOrientation::Left:
            return ImageOrientation::Right;
        case ImageOrientation::Right:
            return ImageOrientation::Left;
        default:
            return tag;
    }
}

}  // namespace ardeno
