// The benchmarks' photo: red across, green down and a fine pattern in blue, so every film table
// and every tool has colours to change and nothing compresses to nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Image.h"

inline ardeno::Bitmap benchBitmap(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = px.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 255);
            p[3] = 255;
        }
    return ardeno::Bitmap::rgba(width, height, std::move(px));
}
