// The application's side of the Mood: which radius a photo's first blur gets and which size the
// Mood works at, under the "ResizeMoodMaxSize" setting. The effect itself is the engine's
// (PrismelMoodEffect.h), named here as the editor calls it.
#pragma once

#include "PrismelMoodEffect.h"
#include "PrismelTypes.h"

namespace ardeno {

using prismel::exactMoodEffect;
using prismel::kMoodSoftGlowOpacity;
using prismel::kMoodSoftGlowRadius;
using prismel::kMoodWideGlowOpacity;
using prismel::kMoodWideGlowRadius;
using prismel::moodEffect;
using prismel::moodGlowCopy;

// The radius of the first blur on the preview tier.
inline constexpr float kMoodPreviewRadius = 1.05f;
// The first blur's radius on the photo scaled to kMoodScaledLongSide (the default), and on a
// photo kept at full resolution by its longer side.
inline constexpr float kMoodScaledRadius = 2.1f;
inline constexpr float kMoodRadius4032 = 4.2f, kMoodRadius3088 = 2.6f, kMoodRadius2048 = 2.1f,
                       kMoodRadius1241 = 1.45f, kMoodRadiusSmall = 0.9f;
// The longer side the photo is scaled to for the Mood unless full resolution is chosen.
inline constexpr double kMoodScaledLongSide = 2048;

// The first blur's radius for a photo of this size under the "ResizeMoodMaxSize" setting (0: the
// photo is scaled, so one radius does; otherwise by the photo's longer side).
float moodRadiusForSize(prismel::Size size, int resizeMoodMaxSize);

// The size the Mood works at: the photo itself when "ResizeMoodMaxSize" is 1, else scaled so that
// its longer side is kMoodScaledLongSide.
prismel::Size moodWorkingSize(prismel::Size photo, int resizeMoodMaxSize);

}  // namespace ardeno
