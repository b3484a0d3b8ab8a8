/*
 * Chooses the Mood's first blur radius and working size from the photo's dimensions and the
 * setting, keeping no state.
 */
#include "app/MoodEffect.h"

#include <algorithm>

namespace ardeno {

float moodRadiusForSize(prismel::Size size, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 0) return kMoodScaledRadius;
    // The cast drops fractions before the cut-offs: 4030.9 counts as 4030 and gets
    // kMoodRadius3088.
    const int largest = static_cast<int>(std::max(size.width, size.height));
    if (largest >= 4031) return kMoodRadius4032;
    if (largest >= 3087) return kMoodRadius3088;
    if (largest >= 2047) return kMoodRadius2048;
    if (largest >= 1241) return kMoodRadius1241;
    return kMoodRadiusSmall;
}

prismel::Size moodWorkingSize(prismel::Size photo, int resizeMoodMaxSize) {
    if (resizeMoodMaxSize == 1) return photo;
    // Smaller photos are enlarged too: 1000 x 500 becomes 2048 x 1024.
    const double w = photo.width, h = photo.height, side = kMoodScaledLongSide;
    // Each side keeps at least one pixel, however thin the photo.
    return w > h ? prismel::Size{side, std::max(1.0, side * h / w)}
                 : prismel::Size{std::max(1.0, side * w / h), side};
}

}  // namespace ardeno
