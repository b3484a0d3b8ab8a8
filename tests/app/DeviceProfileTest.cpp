/*
 * Checks how a device option such as "phone-736@3" becomes a screen profile, and the sizes that
 * follow from it. The tests go from parsing, short forms and errors to the preview and thumbnail
 * tiers of a photo, then to the limits on a tier and the layout values that differ on a tablet.
 * Preview sizes come from the profile's box in points times its pixel factor, and thumbnail sizes
 * are computed from the preview size.
 */
#include <gtest/gtest.h>

#include "app/DeviceProfile.h"

namespace ardeno {
namespace {

// A failed parse is recorded as a test failure and the default profile is returned, so the caller
// can go on without reading a value that is not there.
DeviceProfile profile(const char* option) {
    auto parsed = DeviceProfile::parse(option);
    EXPECT_TRUE(parsed.ok()) << option << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? *parsed : DeviceProfile::defaultProfile();
}

struct TierCase {
    const char* option;
    Size bounds;
    int scale;
    Size box;  // points
    // Pixels per point for the tiers, which need not equal the scale: "phone-736@2" has scale 2
    // but factor 3, and "phone-667@3" has scale 3 but factor 2.
    int factor;
    // Pixels on the short side: 45 times the factor on phones and 90 times on tablets, so factor 3
    // gives 135 on a phone and factor 2 gives 180 on a tablet.
    int thumbnail;
    bool tablet;
};

TEST(DeviceProfile, TierSizesPerScreen) {
    // Heights 568 and 567 sit on either side of a step: the box drops from 310 x 400 to 310 x 312.
    // Height 700 still takes the smaller width of 310, not the 365 of height 667.
    const TierCase cases[] = {
        {"phone-736@3", {414, 736}, 3, {404, 568}, 3, 135, false},
        {"phone-736@2", {414, 736}, 2, {404, 568}, 3, 135, false},  // the large models ignore the scale
        {"phone-896@2", {414, 896}, 2, {404, 568}, 3, 135, false},
        {"phone-812@3", {375, 812}, 3, {365, 499}, 3, 135, false},
        {"phone-667@3", {375, 667}, 3, {365, 499}, 2, 90, false},
        {"phone-667@2", {375, 667}, 2, {365, 499}, 2, 90, false},
        {"phone-667@1", {375, 667}, 1, {365, 499}, 1, 45, false},
        {"phone-568@2", {320, 568}, 2, {310, 400}, 2, 90, false},
        {"phone-700@1", {394, 700}, 1, {310, 400}, 1, 45, false},
        {"phone-480@2", {320, 480}, 2, {310, 312}, 2, 90, false},
        {"phone-567@1", {319, 567}, 1, {310, 312}, 1, 45, false},
        {"tablet@2", {768, 1024}, 2, {768, 768}, 2, 180, true},
        {"tablet@1", {768, 1024}, 1, {768, 768}, 1, 90, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const DeviceProfile p = profile(c.option);
        EXPECT_EQ(p.screenBounds(), c.bounds);
        EXPECT_EQ(p.screenScale(), c.scale);
        EXPECT_EQ(p.previewBox(), c.box);
        EXPECT_EQ(p.pixelFactor(), c.factor);
        EXPECT_EQ(p.thumbnailShortSide(), c.thumbnail);
        EXPECT_EQ(p.isTablet(), c.tablet);
        EXPECT_EQ(p.userInterfaceIdiom(), c.tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);
        EXPECT_EQ(DeviceProfile::parse(p.name()).value(), p);  // the name reads back as the same profile
    }
}

// A missing phone height becomes 736, and a missing scale depends on the model: 3 for height 736
// but 2 for height 667 and for the tablet.
TEST(DeviceProfile, ShortOptionsTakeTheUsualModel) {
    EXPECT_EQ(profile("phone").name(), "phone-736@3");
    EXPECT_EQ(profile("phone@2").name(), "phone-736@2");
    EXPECT_EQ(profile("phone-667").name(), "phone-667@2");
    EXPECT_EQ(profile("tablet").name(), "tablet@2");
    EXPECT_EQ(DeviceProfile::defaultProfile().name(), "phone-736@3");
}

TEST(DeviceProfile, BadOptionsAreErrorsThatNameTheOption) {
    // A scale is judged together with its device: 3 is valid on phones, yet "tablet@3" is refused.
    // Trailing text as in "phone-736@3x" is refused too, not ignored.
    for (const char* option :
         {"", "desktop", "phone-", "phone-abc", "phone-736@", "phone-736@4", "phone-736@0", "phone-100",
          "phone-99999", "tablet@3", "tablet-1024", "phone736", "phone-736@3x"}) {
        SCOPED_TRACE(option);
        const auto parsed = DeviceProfile::parse(option);
        ASSERT_FALSE(parsed.ok());
        // The option must appear in quotes, so even the empty option can be recognised in the
        // message, as a bare pair of quotes.
        EXPECT_NE(parsed.error().find("\"" + std::string(option) + "\""), std::string::npos)
            << parsed.error();
    }
}

// The original is the upright size, and with sideways set both tiers have their sides swapped:
// 4000 x 3000 gives a preview of 1212 x 909 normally and 909 x 1212 when stored sideways.
struct FitCase {
    const char* option;
    Size original;
    bool sideways;
    Size preview;
    Size thumbnail;
};

TEST(DeviceProfile, PreviewAndThumbnailTiers) {
    // For "phone-736@3" the box is 404 x 568 points times 3, or 1212 x 1704 pixels. At full height
    // a 3000 x 4000 photo would be 1278 wide, so it is fitted to the width and becomes 1212 x
    // 1616. Small photos are enlarged: 500 x 500 fills the 768-pixel tablet box. Sizes are not
    // rounded to whole pixels.
    const FitCase cases[] = {
        // Portrait too wide for the box at full height: fitted to the box width instead.
        {"phone-736@3", {3000, 4000}, false, {1212, 1616}, {135, 180}},
        {"phone-736@3", {4000, 3000}, false, {1212, 909}, {180, 135}},
        // Stored sideways: the tier's size is kept in stored orientation, height first.
        {"phone-736@3", {4000, 3000}, true, {909, 1212}, {135, 180}},
        {"phone-736@3", {2000, 2000}, false, {1212, 1212}, {135, 135}},
        // A tall portrait fills the box height.
        {"phone-736@3", {1000, 3000}, false, {568, 1704}, {135, 405}},
        {"phone-667@1", {3000, 4000}, false, {365, 486.66666666666669}, {45, 60}},
        {"tablet@2", {3000, 4000}, false, {1152, 1536}, {180, 240}},
        {"tablet@2", {4000, 3000}, false, {1536, 1152}, {240, 180}},
        {"tablet@1", {4000, 3000}, true, {576, 768}, {90, 120}},
        {"tablet@1", {500, 500}, false, {768, 768}, {90, 90}},
        // Empty images have no tiers (and no division by zero).
        {"phone-736@3", {0, 0}, false, {0, 0}, {0, 0}},
        {"phone-736@3", {100, 0}, false, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.original.width) + "x" +
                     std::to_string(c.original.height) + (c.sideways ? " sideways" : ""));
        const DeviceProfile p = profile(c.option);
        const Size preview = p.previewTierSize(c.original, c.sideways);
        EXPECT_DOUBLE_EQ(preview.width, c.preview.width);
        EXPECT_DOUBLE_EQ(preview.height, c.preview.height);
        // Takes the preview size, not the original, so swapped sides and an empty size carry over.
        // For 1212 x 1616 the short side becomes 135 and the long side 1616 * 135 / 1212 = 180.
        const Size thumbnail = p.thumbnailTierSize(preview);
        EXPECT_DOUBLE_EQ(thumbnail.width, c.thumbnail.width);
        EXPECT_DOUBLE_EQ(thumbnail.height, c.thumbnail.height);
    }
}

// Thin photos: each side of a tier from 1 pixel to the limit, the proportions kept while both
// sides fit.
TEST(DeviceProfile, BoundedTierSizesStayBetweenOnePixelAndTheLimit) {
    // Above the limit both sides shrink by one ratio: 18000 to 16384 takes 180 to 163.84. A side
    // then below one pixel is raised to 1 and the proportions give way: 45 x 2000000 would be
    // about 0.37 wide. A zero side is not raised but empties the tier, as does a limit below one
    // pixel.
    const struct {
        Size size;
        double limit;
        Size bounded;
    } cases[] = {
        {{180, 18000}, 16384, {163.84, 16384}},  // 1:100 at a 180-pixel short side
        {{18000, 180}, 16384, {16384, 163.84}},
        {{0.078, 312}, 16384, {1, 312}},          // 1 x 4000 fitted into a 312-pixel box
        {{45, 2000000}, 16384, {1, 16384}},       // the short side a pixel at least
        {{400.4, 300.6}, 16384, {400.4, 300.6}},  // within the limit: as it is
        {{16384, 16384}, 16384, {16384, 16384}},
        {{0, 100}, 16384, {0, 0}},  // no image, no tier
        {{100, 100}, 0.5, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        // Called on the class, since the bound depends on the size and the limit alone, not on a
        // screen.
        const Size bounded = DeviceProfile::boundedTierSize(c.size, c.limit);
        EXPECT_DOUBLE_EQ(bounded.width, c.bounded.width);
        EXPECT_DOUBLE_EQ(bounded.height, c.bounded.height);
    }
}

// The category cell width is the same on both devices and is checked twice to hold it there; the
// other values here must differ between phone and tablet.
TEST(DeviceProfile, TabletLayoutDifferences) {
    const DeviceProfile phone = profile("phone-736@3"), tablet = profile("tablet@2");
    EXPECT_EQ(phone.filmCellWidth(), 55);
    EXPECT_EQ(tablet.filmCellWidth(), 100);
    EXPECT_EQ(phone.categoryCellWidth(), 90);
    EXPECT_EQ(tablet.categoryCellWidth(), 90);
    EXPECT_EQ(phone.filmCellInterfaceFile(), "FilterCell");
    EXPECT_EQ(tablet.filmCellInterfaceFile(), "iPadFilterCell");
    EXPECT_EQ(phone.frameThumbnailPrefix(), "FR090-");
    EXPECT_EQ(tablet.frameThumbnailPrefix(), "FR180-");
    EXPECT_TRUE(phone.moodThumbnailSaturation());
    EXPECT_FALSE(tablet.moodThumbnailSaturation());
}

}  // namespace
}  // namespace ardeno
