// Value types shared across the engine: sizes, points, frame times, rotation modes, texture options
// and the small vector and matrix types the uniform setters take.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>

namespace prismel {

struct Size {
    double width = 0;
    double height = 0;
    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const Size&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A media time stamp. Stills carry the indefinite time; the engine only forwards it.
struct FrameTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;
    std::int64_t epoch = 0;

    static constexpr std::uint32_t kValid = 1u << 0;
    static constexpr std::uint32_t kIndefinite = 1u << 4;
    static FrameTime indefinite() { return {0, 0, kValid | kIndefinite, 0}; }
    bool operator==(const FrameTime&) const = default;
};

enum PrismelInputRotation : std::int32_t {
    noRotation = 0,
    rotateLeft = 1,
    rotateRight = 2,
    flipVertical = 3,
    flipHorizontal = 4,
    rotateRightFlipVertical = 5,
    rotateRightFlipHorizontal = 6,
    rotate180 = 7,
};

// Modes 1, 2, 5 and 6 turn the image sideways.
inline bool rotationSwapsWidthAndHeight(PrismelInputRotation r) {
    return r == rotateLeft || r == rotateRight || r == rotateRightFlipVertical ||
           r == rotateRightFlipHorizontal;
}

struct GPUTextureOptions {
    GLenum minFilter = GL_LINEAR;
    GLenum magFilter = GL_LINEAR;
    GLenum wrapS = GL_CLAMP_TO_EDGE;
    GLenum wrapT = GL_CLAMP_TO_EDGE;
    GLenum internalFormat = GL_RGBA;
    GLenum format = GL_BGRA_EXT;
    GLenum type = GL_UNSIGNED_BYTE;
    bool operator==(const GPUTextureOptions&) const = default;
};

struct GPUVector3 {
    GLfloat one, two, three;
};
struct GPUVector4 {
    GLfloat one, two, three, four;
};
struct GPUMatrix3x3 {
    GPUVector3 one, two, three;
};
struct GPUMatrix4x4 {
    GPUVector4 one, two, three, four;
};

// A pixel read as a little-endian 32-bit word with its first and third bytes (red and blue, or
// blue and red) exchanged: RGBA to B, G, R, A and back.
inline std::uint32_t withRedAndBlueSwapped(std::uint32_t word) {
    return (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | (word >> 16 & 0xFFu);
}

// GLES wants the internal format to equal the format; BGRA data goes into a BGRA texture
// (GL_EXT_texture_format_BGRA8888), which still reads back as RGBA.
inline GLenum glInternalFormatFor(GLenum internalFormat, GLenum format) {
    return (internalFormat == GL_RGBA && format == GL_BGRA_EXT) ? GL_BGRA_EXT : internalFormat;
}

}  // namespace prismel
