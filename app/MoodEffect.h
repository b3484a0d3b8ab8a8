// The Mood effect: a soft glow from Gaussian blurs and two overlay blends of the photo with
// weakened blurred copies of itself. A function of its input and its radius alone.
#pragma once

#include "PrismelTypes.h"
#include "platform/Expected.h"
#include "platform/Image.h"

namespace ardeno {

// The radius of the first blur on the preview tier.
inline constexpr float kMoodPreviewRadius = 1.05f;
// The first blur's radius on the photo scaled to kMoodScaledLongSide (the default), and on a
// photo kept at full resolution by its longer side.
inline constexpr float kMoodScaledRadius = 2.1f;
inline constexpr float kMoodRadius4032 = 4.2f, kMoodRadius3088 = 2.6f, kMoodRadius2048 = 2.1f,
                       kMoodRadius1241 = 1.45f, kMoodRadiusSmall = 0.9f;
// The two glows: a soft one and a wide one, each overlaid at its opacity.
inline constexpr float kMoodSoftGlowRadius = 5.2f, kMoodWideGlowRadius = 60.0f;
inline constexpr double kMoodSoftGlowOpacity = 0.28, kMoodWideGlowOpacity = 0.55;
// The longer side the photo is scaled to for the Mood unless full resolution is chosen.
inline constexpr double kMoodScaledLongSide = 2048;

// The first blur's radius for a photo of this size under the "ResizeMoodMaxSize" setting (0: the
// photo is scaled, so one radius does; otherwise by the photo's longer side).
float moodRadiusForSize(prismel::Size size, int resizeMoodMaxSize);

// B = blur(r/2)(blur(r)(I)); R1 = overlay(B, 0.28 · blur5.2(B)); R2 = overlay(R1, 0.55 · blur60(R1)).
// Drawn in one chain on the GPU with no read-back between the steps, each glow blurred on a copy
// scaled down by a power of two and read back up bilinearly by its blend, the glow's opacity
// applied in the blend; at the widest radius the first two blurs too run on a half-size grid, the
// composition drawn at full size in one last pass. Within a level on average and three at most of
// exactMoodEffect. An error when the engine brings no image back.
Expected<Image> moodEffect(const Image& image, float radius);

// The same composition step by step at full size, each step read back and the glow copies made at
// their opacity on the CPU: the reference the fast one is held to. Many times slower.
Expected<Image> exactMoodEffect(const Image& image, float radius);

// A blurred copy at an opacity on a transparent canvas of its size, drawn at scale 1: only
// relative coordinates matter to the blend, so a screen's scale would only cost memory.
Image moodGlowCopy(const Image& blurred, double opacity);

// The size the Mood works at: the photo itself when "ResizeMoodMaxSize" is 1, else scaled so that
// its longer side is kMoodScaledLongSide.
prismel::Size moodWorkingSize(prismel::Size photo, int resizeMoodMaxSize);

}  // namespace ardeno
