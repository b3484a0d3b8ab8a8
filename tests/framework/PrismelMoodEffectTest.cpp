// The Mood against its definition: the step-by-step reference against the engine's own blur and
// the blend computed on the CPU, and the one-chain Mood as drawn against that reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "EngineTestSupport.h"
#include "PrismelGaussianBlurFilter.h"
#include "PrismelMoodEffect.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"

namespace prismel {
namespace {

using ardeno::Bitmap;
using ardeno::Image;
using ardeno::test::makeBitmap;
using ardeno::test::pixelAt;
using ardeno::test::RGBA;

Bitmap blurred(const Bitmap& image, float radius) {
    auto blur = std::make_shared<PrismelGaussianBlurFilter>();
    blur->setBlurRadiusInPixels(radius);
    return ardeno::test::renderThrough(image, blur);
}

// overlay(base, glow at opacity a): the glow copy is premultiplied, the base opaque.
Bitmap overlaidOnCpu(const Bitmap& base, const Bitmap& glow, double a) {
    return makeBitmap(base.width(), base.height(), [&](int x, int y) {
        const RGBA b = pixelAt(base, x, y), g = pixelAt(glow, x, y);
        RGBA out{0, 0, 0, 255};
        for (int k = 0; k < 3; ++k) {
            const double bc = b[k] / 255.0, o = g[k] / 255.0 * a;
            const double v =
                2 * bc < 1 ? 2 * o * bc + bc * (1 - a) : a - 2 * (1 - bc) * (a - o) + bc * (1 - a);
            out[k] = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
        return out;
    });
}

// The Mood is its definition: B = blur(r/2)(blur(r)(I)), R1 = overlay(B, 0.28 · blur5.2(B)),
// R2 = overlay(R1, 0.55 · blur60(R1)), computed here with the engine's own blur and the blend on
// the CPU.
TEST(PrismelMoodEffect, IsItsDefinition) {
    const Bitmap photo = makeBitmap(64, 48, [](int x, int y) {
        return RGBA{(x * 4) % 256, 40 + y * 4, (x * y) % 200 + 30, 255};
    });
    const float radius = 2.1f;
    auto mood = exactMoodEffect(Image(photo), radius);
    ASSERT_TRUE(mood.ok()) << mood.error();

    const Bitmap b = blurred(blurred(photo, radius), radius * 0.5f);
    const Bitmap r1 = overlaidOnCpu(b, blurred(b, kMoodSoftGlowRadius), kMoodSoftGlowOpacity);
    const Bitmap r2 = overlaidOnCpu(r1, blurred(r1, kMoodWideGlowRadius), kMoodWideGlowOpacity);
    EXPECT_TRUE(ardeno::test::pixelsNear(
        mood->bitmap(), 64, 48, [&](int x, int y) { return pixelAt(r2, x, y); }, 3));
    // It is a visible glow, not the photo again.
    EXPECT_GT(ardeno::test::maxChannelDifference(mood->bitmap(), photo), 20);
}

Bitmap crop(const Bitmap& image, int x0, int y0, int width, int height) {
    return makeBitmap(width, height, [&](int x, int y) { return pixelAt(image, x0 + x, y0 + y); });
}

Bitmap gradient(int width, int height) {
    return makeBitmap(width, height, [&](int x, int y) {
        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
        return RGBA{static_cast<int>(40 + 180 * u), static_cast<int>(30 + 190 * v),
                    static_cast<int>(200 - 150 * u * v), 255};
    });
}

// The Mood as drawn (one chain, the glows blurred on smaller copies) against the step-by-step
// reference: within a level on average and three at most in every channel, on a real photo, on
// sharp edges and fine detail (where a scaled-down copy would alias), at odd sizes, at sizes
// smaller than the glows' copies are scaled by, and at every radius the editor uses (4.2 for a
// 4032-pixel photo at full resolution, 2.6 for 3088, 2.1 for 2048 and the scaled photo, 1.45 for
// 1241, 0.9 below, 1.05 on the preview).
TEST(PrismelMoodEffect, AsDrawnStaysWithinLevelsOfTheReference) {
    auto photo = ardeno::decodeImageFile(std::filesystem::path(ARDENO_FIXTURE_DIR) / "fujifilm_f40fd.jpg");
    ASSERT_TRUE(photo.ok()) << photo.error();
    const Bitmap edges = makeBitmap(97, 61, [](int x, int y) {
        const bool square = (x / 16 + y / 16) % 2 == 0, fine = (x + y) % 2 == 0;
        return x < 48 ? RGBA{square ? 250 : 5, square ? 10 : 240, 128, 255}
                      : RGBA{fine ? 255 : 0, fine ? 0 : 255, fine ? 255 : 30, 255};
    });
    const struct {
        const char* name;
        Bitmap image;
        float radius;
    } cases[] = {
        {"photo 257 x 193 at full resolution", crop(photo->bitmap(), 1400, 1000, 257, 193), 4.2f},
        {"photo 96 x 131 at full resolution", crop(photo->bitmap(), 2200, 300, 96, 131), 4.2f},
        {"edges 97 x 61, widest radius", edges, 4.2f},
        {"photo 160 x 120", ardeno::scaledImage(*photo, 160, 120).bitmap(), 0.9f},
        {"edges 97 x 61", edges, 2.6f},
        {"edges 97 x 61, preview radius", edges, 1.05f},
        {"gradient 64 x 48", gradient(64, 48), 1.45f},
        {"thin 31 x 5", ardeno::scaledImage(*photo, 31, 5).bitmap(), 2.1f},
        {"one pixel",
         makeBitmap(1, 1,
                    [](int, int) {
                        return RGBA{200, 90, 20, 255};
                    }),
         2.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fast = moodEffect(Image(c.image), c.radius);
        auto exact = exactMoodEffect(Image(c.image), c.radius);
        ASSERT_TRUE(fast.ok()) << fast.error();
        ASSERT_TRUE(exact.ok()) << exact.error();
        const Bitmap &a = fast->bitmap(), &b = exact->bitmap();
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        double sum = 0;
        int largest = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(pixelAt(a, x, y)[k] - pixelAt(b, x, y)[k]);
                    sum += d;
                    largest = std::max(largest, d);
                }
        const double mean = sum / (3.0 * a.width() * a.height());
        EXPECT_LE(mean, 1.0);
        EXPECT_LE(largest, 3);
    }
}

}  // namespace
}  // namespace prismel
