// The edit session without any screen: orientation at opening, the bakes and their failures, the
// film as a value that fails by name, and the Mood at its working size, baked once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "LookupTestSupport.h"
#include "PrismelContext.h"
#include "PrismelExposureFilter.h"
#include "app/EditSession.h"
#include "app/EditTools.h"
#include "app/MoodEffect.h"
#include "app/Orientation.h"
#include "platform/Drawing.h"
#include "platform/ImageCodec.h"
#include "platform/LowMemoryMonitor.h"
#include "platform/MainQueue.h"

namespace ardeno {
namespace {

using test::makeBitmap;
using test::pixelAt;
using test::RGBA;

class Session : public ::testing::Test {
protected:
    Session() { MainQueue::install(&loop_); }
    ~Session() override { MainQueue::install(nullptr); }
    RunLoop loop_;
};

// The eight EXIF orientations: the platform's tag, the editor's rotation code and the engine's
// rotation agree, and opening a photo stored that way gives the upright photo.
TEST_F(Session, EveryOrientationOpensUprightAndTheMappingsAgree) {
    const Bitmap upright = test::asymmetricBitmap(6, 4);
    ASSERT_EQ(kOrientationCases.size(), 8u);
    for (const OrientationCase& c : kOrientationCases) {
        SCOPED_TRACE(c.exif);
        EXPECT_EQ(orientationFromExif(c.exif), c.tag);
        EXPECT_EQ(exifFromOrientation(c.tag), c.exif);
        EXPECT_EQ(&orientationCase(c.tag), &c);
        // The plain tags' codes turn the way the engine's upright rotation does.
        if (c.rotationCode != 2) {
            EXPECT_EQ(inputRotationForCode(c.rotationCode), c.upright);
        }
        EXPECT_EQ(c.swapsSides, c.rotationCode == 1 || c.rotationCode == 3);
        // Stored so that the tag's display transform shows `upright`.
        const Bitmap stored = orientedBitmap(upright, inverseOrientation(c.tag));
        EditSession session;
        ASSERT_TRUE(session.open(Image(stored, 1.0, c.tag)).ok());
        EXPECT_EQ(session.originalOrientation(), c.tag);
        EXPECT_EQ(session.sizeOriginal(), (prismel::Size{6, 4}));
        EXPECT_EQ(test::maxChannelDifference(session.workingImage().bitmap(), upright), 0);
        // The render turns the photo back to how the file stored it.
        auto rendered = session.render({});
        ASSERT_TRUE(rendered.ok()) << rendered.error();
        EXPECT_EQ(rendered->stored.bitmap().width(), stored.width());
        EXPECT_EQ(rendered->properties.find(kImagePropertyOrientation)->integer(),
                  std::optional<std::int64_t>(c.exif));
    }
}

TEST_F(Session, EditsAreBakedInOrderAndRecorded) {
    EditSession session;
    session.setWorkingImage(test::gradientPhoto(40, 30));
    EditStep turn{EditCode::RotateFlip};
    turn.turn = EditStep::Turn::Clockwise;
    ASSERT_TRUE(session.apply(turn).ok());
    ASSERT_TRUE(session.apply(EditStep{EditCode::Exposure, 0.3}).ok());
    EditStep crop{EditCode::Crop};
    crop.region = {0, 0, 1, 0.75};
    ASSERT_TRUE(session.apply(crop).ok());
    EXPECT_EQ(session.workingImage().bitmap().width(), 30);
    EXPECT_EQ(session.workingImage().bitmap().height(), 30);
    ASSERT_EQ(session.edits().size(), 3u);
    EXPECT_EQ(session.edits()[0].turn, EditStep::Turn::Clockwise);
    EXPECT_EQ(session.edits()[1].code, EditCode::Exposure);
    EXPECT_EQ(session.edits()[2].code, EditCode::Crop);
}

// A bake that brings no image keeps the photo as it was and says which effect failed.
TEST_F(Session, ABakeWithoutAnImageKeepsThePhotoAndNamesTheEffect) {
    EditSession session;
    const Image photo = test::gradientPhoto(20, 10);
    session.setWorkingImage(photo);
    auto baked = session.bakeOverlay(EditCode::Frames, Image(), 10);
    ASSERT_FALSE(baked.ok());
    EXPECT_NE(baked.error().find("Frames"), std::string::npos) << baked.error();
    EXPECT_EQ(test::maxChannelDifference(session.workingImage().bitmap(), photo.bitmap()), 0);
    EXPECT_TRUE(session.edits().empty());
    EXPECT_FALSE(session.apply(EditStep{99}).ok());
    EXPECT_FALSE(EditSession().bakeTool(EditCode::Exposure, 0.2).ok());
}

// A film whose table is missing or unreadable fails apply and render with its name; the photo
// stays as it was.
TEST_F(Session, AFilmThatCannotBeLoadedFailsByName) {
    test::ResourceFolder bundle;
    bundle.add("LKUP.png", test::identityLookupTable());
    bundle.addBytes("TLVN_03.jpg", "not an image");
    for (const int strength : {10, 5}) {
        SCOPED_TRACE(strength);
        EditSession session;
        const Image photo = test::gradientPhoto(20, 10);
        session.setWorkingImage(photo);
        session.setFilm(prismel::PrismelFilmLook::forTable("TLVN_03.jpg", strength));
        auto applied = session.applyFilm();
        ASSERT_FALSE(applied.ok());
        EXPECT_NE(applied.error().find("TLVN_03"), std::string::npos) << applied.error();
        EXPECT_EQ(test::maxChannelDifference(session.workingImage().bitmap(), photo.bitmap()), 0);
        auto rendered = session.render({});
        ASSERT_FALSE(rendered.ok());
        EXPECT_NE(rendered.error().find("TLVN_03"), std::string::npos) << rendered.error();
    }
}

// The command line's render lets go of the working image once it is on the GPU: the same photo
// comes out, turned by the working image's orientation, and the session is empty afterwards.
TEST_F(Session, ARenderThatReleasesTheWorkingImageGivesTheSamePhoto) {
    test::ResourceFolder bundle;
    bundle.add("LKUP.png", test::identityLookupTable());
    bundle.add("TLVN_03.jpg", test::syntheticFilmLookupTable(1));
    for (const ImageOrientation orientation : {ImageOrientation::Up, ImageOrientation::Right}) {
        SCOPED_TRACE(static_cast<int>(orientation));
        const Image photo = test::gradientPhoto(24, 16, orientation);
        auto render = [&](bool release) {
            EditSession session;
            session.setWorkingImage(photo);
            session.setFilm(prismel::PrismelFilmLook::forTable("TLVN_03.jpg", 7));
            session.setReleaseWorkingImageOnRender(release);
            auto rendered = session.render({});
            EXPECT_EQ(session.empty(), release);
            return rendered;
        };
        auto kept = render(false), released = render(true);
        ASSERT_TRUE(kept.ok() && released.ok());
        EXPECT_EQ(released->upright.bitmap().width(), kept->upright.bitmap().width());
        EXPECT_EQ(test::maxChannelDifference(released->upright.bitmap(), kept->upright.bitmap()), 0);
        EXPECT_EQ(test::maxChannelDifference(released->stored.bitmap(), kept->stored.bitmap()), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The Mood (the effect itself is tested with the engine, in PrismelMoodEffectTest)

// The Mood is drawn at a 2048-pixel longer side unless full resolution is chosen; apply bakes it
// once, and the next apply has no glow.
TEST_F(Session, ApplyScalesTheMoodAndDrawsItOnce) {
    const struct {
        prismel::Size photo, expected;
    } sizes[] = {{{1000, 800}, {2048, 1638.4}}, {{3000, 3000}, {2048, 2048}}, {{800, 1000}, {1638.4, 2048}}};
    for (const auto& s : sizes) EXPECT_EQ(moodWorkingSize(s.photo, 0), s.expected);
    EXPECT_EQ(moodWorkingSize({3000, 3000}, 1), (prismel::Size{3000, 3000}));

    // A bright square on black: the glow lifts the light and spreads past its edges.
    const Bitmap photo = makeBitmap(100, 80, [](int x, int y) {
        const bool lit = x >= 40 && x < 60 && y >= 30 && y < 50;
        return lit ? RGBA{240, 220, 160, 255} : RGBA{20, 20, 30, 255};
    });
    EditSession session;
    session.setWorkingImage(Image(photo));
    session.setMood(true);
    ASSERT_TRUE(session.applyFilm().ok());
    EXPECT_FALSE(session.mood());
    const Bitmap once = session.workingImage().bitmap();
    ASSERT_EQ(once.width(), 2048);
    ASSERT_EQ(once.height(), 1638);

    // The glow on the scaled photo, then the film chain, which with no film is its exposure correction.
    auto throughChain = [](const Image& image) {
        auto exposure = std::make_shared<prismel::PrismelExposureFilter>();
        exposure->setExposure(kChainExposure);
        return filteredImage(image, exposure).value().bitmap();
    };
    const Image scaled = scaledImage(Image(photo), 2048, 1638);
    auto glow = moodEffect(scaled, session.moodRadius());
    ASSERT_TRUE(glow.ok()) << glow.error();
    const Bitmap expected = throughChain(*glow);
    EXPECT_LE(test::maxChannelDifference(once, expected), 3);
    EXPECT_GT(test::maxChannelDifference(once, throughChain(scaled)), 20) << "no glow";

    // The next apply draws no glow again: only the chain's correction, on the glowing photo.
    ASSERT_TRUE(session.applyFilm().ok());
    EXPECT_LE(test::maxChannelDifference(session.workingImage().bitmap(), throughChain(Image(once))), 1);
}

// The grain texture is decoded once and shared by every grain bake; a low-memory warning lets it go,
// and the next bake decodes the same pixels again.
TEST_F(Session, TheGrainTextureIsKeptUntilALowMemoryWarning) {
    auto first = grainTexture();
    ASSERT_TRUE(first.ok()) << first.error();
    auto kept = grainTexture();
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->bitmap().data(), first->bitmap().data());
    LowMemoryMonitor::notifyLowMemory();
    auto fresh = grainTexture();
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    EXPECT_NE(fresh->bitmap().data(), first->bitmap().data());
    EXPECT_EQ(test::maxChannelDifference(fresh->bitmap(), first->bitmap()), 0);
}

TEST(MoodRadius, FollowsTheLongerSideUnlessThePhotoIsScaled) {
    const struct {
        double side;
        float radius;
    } table[] = {{4032, 4.2f}, {3088, 2.6f}, {3086, 2.1f}, {1241, 1.45f}, {1240, 0.9f}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.side);
        EXPECT_EQ(moodRadiusForSize({row.side, 100}, 1), row.radius);
        EXPECT_EQ(moodRadiusForSize({100, row.side}, 1), row.radius);
        EXPECT_EQ(moodRadiusForSize({row.side, 100}, 0), 2.1f);
    }
}

// The working image is the photo at full size; only this machine's texture limit or memory
// shrinks it, and the saved photo's note then says its size and why.
TEST_F(Session, TheWorkingImageIsThePhotoUpToThisMachinesLimit) {
    const struct {
        prismel::Size photo;
        WorkingImageLimit limit;
        prismel::Size expected;
        const char* why;  // part of the reason, "" when it fits
    } cases[] = {
        {{6000, 4000}, {16384, 0}, {6000, 4000}, ""},
        {{6000, 4000}, {16384, 400e6}, {6000, 4000}, ""},
        {{11656, 8742}, {16384, 400e6}, {11656, 8742}, ""},  // 102 megapixels, medium format
        {{6000, 4000}, {4096, 0}, {4096, 2731}, "4096 pixels a side"},
        {{4000, 6000}, {4096, 0}, {2731, 4096}, "4096 pixels a side"},
        {{2000, 2000}, {16384, 1e6}, {1000, 1000}, "memory"},
        {{20000, 2}, {4096, 0}, {4096, 1}, "4096 pixels a side"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(fittedWorkingSize(c.photo, c.limit, &why), c.expected)
            << c.photo.width << " x " << c.photo.height;
        if (*c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        } else {
            EXPECT_TRUE(why.empty()) << why;
        }
    }
    EXPECT_EQ(workingImageLimit().longerSide, prismel::PrismelContext::maximumTextureSizeForThisDevice());
    EXPECT_GE(workingImageLimit().longerSide, 4096);

    // On a machine whose limit is lowered to 64 pixels, a 120 x 80 photo is edited at 64 x 43, and
    // its render says so.
    prismel::PrismelContext::overrideMaximumTextureSizeForTesting(64);
    EditSession session;
    ASSERT_TRUE(session.open(test::gradientPhoto(120, 80)).ok());
    prismel::PrismelContext::overrideMaximumTextureSizeForTesting(0);
    EXPECT_EQ(session.workingImage().bitmap().width(), 64);
    EXPECT_EQ(session.workingImage().bitmap().height(), 43);
    auto photo = session.render({});
    ASSERT_TRUE(photo.ok()) << photo.error();
    EXPECT_NE(photo->sizeNote.find("Saved at 64 \u00d7 43 pixels"), std::string::npos) << photo->sizeNote;
    EXPECT_NE(photo->sizeNote.find("120 \u00d7 80"), std::string::npos) << photo->sizeNote;

    // Within the limit nothing is said; the Mood at its size setting is.
    ASSERT_TRUE(session.open(test::gradientPhoto(120, 80)).ok());
    EXPECT_EQ(session.workingImage().bitmap().width(), 120);
    auto plain = session.render({});
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_TRUE(plain->sizeNote.empty()) << plain->sizeNote;
    session.setMood(true);
    auto mood = session.render({});
    ASSERT_TRUE(mood.ok()) << mood.error();
    EXPECT_NE(mood->sizeNote.find("Saved at 2048 \u00d7 1365 pixels: the Mood"), std::string::npos)
        << mood->sizeNote;
    // And the Mood stays chosen: the next render is the same picture.
    EXPECT_TRUE(session.mood());
    auto again = session.render({});
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(test::maxChannelDifference(again->upright.bitmap(), mood->upright.bitmap()), 0);
}

}  // namespace
}  // namespace ardeno
