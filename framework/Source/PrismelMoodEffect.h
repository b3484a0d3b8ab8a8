// The Mood effect: a soft glow from Gaussian blurs and two overlay blends of the photo with
// weakened blurred copies of itself. A function of its input and the first blur's radius alone;
// which radius a photo gets is the application's choice.
#pragma once

#include "platform/Expected.h"
#include "platform/Image.h"

namespace prismel {

// The two glows: a soft one and a wide one, each overlaid at its opacity.
inline constexpr float kMoodSoftGlowRadius = 5.2f, kMoodWideGlowRadius = 60.0f;
inline constexpr double kMoodSoftGlowOpacity = 0.28, kMoodWideGlowOpacity = 0.55;

// B = blur(r/2)(blur(r)(I)); R1 = overlay(B, 0.28 · blur5.2(B)); R2 = overlay(R1, 0.55 · blur60(R1)).
// Drawn in one chain on the GPU with no read-back between the steps, each glow blurred on a copy
// scaled down by a power of two and read back up bilinearly by its blend, the glow's opacity
// applied in the blend; at the widest radius the first two blurs too run on a half-size grid, the
// composition drawn at full size in one last pass. Within a level on average and three at most of
// exactMoodEffect. An error when the engine brings no image back.
ardeno::Expected<ardeno::Image> moodEffect(const ardeno::Image& image, float radius);

// The same composition step by step at full size, each step read back and the glow copies made at
// their opacity on the CPU: the reference the fast one is held to. Many times slower.
ardeno::Expected<ardeno::Image> exactMoodEffect(const ardeno::Image& image, float radius);

// A blurred copy at an opacity on a transparent canvas of its size, drawn at scale 1: only
// relative coordinates matter to the blend, so a screen's scale would only cost memory.
ardeno::Image moodGlowCopy(const ardeno::Image& blurred, double opacity);

}  // namespace prismel
