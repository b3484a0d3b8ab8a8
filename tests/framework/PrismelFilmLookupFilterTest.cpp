/*
 * Checks film lookup groups from a table name and strength down to drawn pixels. The fixture fills
 * a resource folder with small tables, and the tests ask create() for a group by name. They then
 * compare the group's lookupTable() with a table blended on the CPU, or the drawn picture with a
 * CPU lookup through that table. Strength counts in tenths, so 10 is the film itself and 0 the
 * base table. The last test reads a generated bundle instead and is skipped when there is none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "EngineTestSupport.h"
#include "Linux/PrismelPicture.h"
#include "LookupTestSupport.h"
#include "PrismelFilmLookupFilter.h"
#include "PrismelThumbnailLookupFilter.h"
#include "platform/ImageCodec.h"

using namespace prismel;
using namespace ardeno::test;

namespace {

// A bundle with both base tables and two films, one of them black-and-white.
struct FilmBundle : ::testing::Test {
    // gtest builds a new fixture for each test, so the tables are added again before every one of
    // them.
    ResourceFolder bundle;
    ardeno::Bitmap identity = identityLookupTable();
    ardeno::Bitmap monochrome = monochromeLookupTable();
    ardeno::Bitmap film = syntheticFilmLookupTable(1);
    ardeno::Bitmap bwFilm = syntheticFilmLookupTable(2);

    // The names matter: the tests expect LKUP.png as the base of colour films and LKUP_BW.png as
    // the base of films whose name starts with BW. Some comparisons with these bitmaps allow no
    // difference, so what add() stores has to decode to the same pixels, under the .jpg names too.
    FilmBundle() {
        bundle.add("LKUP.png", identity);
        bundle.add("LKUP_BW.png", monochrome);
        bundle.add("TLVN_03.jpg", film);
        bundle.add("BWCC_01.jpg", bwFilm);
    }
};

// Draws one still through the group. The capture has to be asked for before the picture is
// processed, or there is no image to read back. Detaching the group at the end lets a caller hand
// the same group to another picture.
ardeno::Bitmap render(const ardeno::Bitmap& input, const std::shared_ptr<PrismelFilterGroup>& group) {
    auto picture = std::make_shared<PrismelPicture>(input);
    picture->addTarget(group);
    group->useNextFrameForImageCapture();
    picture->processImage();
    auto out = group->imageFromCurrentFramebuffer().bitmap();
    picture->removeAllTargets();
    return out;
}

// A fixed seed makes a failing picture come back on the next run. Alpha stays at 255, so the
// comparisons are about colour alone.
ardeno::Bitmap randomColours(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    return makeBitmap(width, height, [&](int, int) {
        return RGBA{level(random), level(random), level(random), 255};
    });
}

// ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here and
// null is returned. Callers assert on the result before they use it.
std::shared_ptr<PrismelFilmLookupFilter> filmGroup(const std::string& name, int strength) {
    auto group = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable(name, strength));
    EXPECT_TRUE(group.ok()) << (group.ok() ? "" : group.error());
    return group.ok() ? *group : nullptr;
}

}  // namespace

// Base and film are the same table here, so the weight cancels out, even past 10: at strength 12 a
// level of 100 gives 100 * -0.2 + 100 * 1.2 = 100. The one level allowed is for rounding.
TEST_F(FilmBundle, TheIdentityFilmPassesEveryLevelAtAnyStrength) {
    const auto input = allLevelsImage();
    for (int strength = 0; strength <= 12; ++strength) {
        SCOPED_TRACE(strength);
        auto group = filmGroup("LKUP.png", strength);
        ASSERT_TRUE(group);
        EXPECT_TRUE(pixelsNear(
            render(input, group), input.width(), input.height(),
            [&](int x, int y) { return pixelAt(input, x, y); }, 1));
    }
}

// The group is made from name and strength, the expected table from base and m. Since m is written
// out, a row also pins the scale: strength 3 has to mean 0.3.
struct StrengthCase {
    const char* what;
    const char* name;
    int strength;
    const char* base;  // "identity" or "monochrome"
    double m;          // weight of the film table
};

TEST_F(FilmBundle, StrengthAndNameGiveTheTable) {
    const StrengthCase cases[] = {
        {"colour film at 10 is the film's table", "TLVN_03.jpg", 10, "identity", 1.0},
        {"colour film at 0 is the identity", "TLVN_03.jpg", 0, "identity", 0.0},
        {"colour film at 5", "TLVN_03.jpg", 5, "identity", 0.5},
        {"colour film at 3", "TLVN_03.jpg", 3, "identity", 0.3},
        {"BW film at 0 is the black-and-white base", "BWCC_01.jpg", 0, "monochrome", 0.0},
        {"BW film at 4 blends from the black-and-white base", "BWCC_01.jpg", 4, "monochrome", 0.4},
        {"BW film at 10 is its own table", "BWCC_01.jpg", 10, "monochrome", 1.0},
        {"12 extrapolates past the film", "TLVN_03.jpg", 12, "identity", 1.2},
        {"negative strengths extrapolate the other way", "TLVN_03.jpg", -5, "identity", -0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto group = filmGroup(c.name, c.strength);
        ASSERT_TRUE(group);
        // Any word other than "identity" picks the monochrome table, so a misspelt row would
        // compare with the wrong base.
        const auto& base = std::string(c.base) == "identity" ? identity : monochrome;
        const auto& filmTable = std::string(c.name) == "TLVN_03.jpg" ? film : bwFilm;
        const auto expected = cpuBlend(base, filmTable, c.m);
        // The plain strengths use a table as loaded; the blended ones are one 8-bit rounding off.
        const bool blended = c.m != 0.0 && c.m != 1.0;
        EXPECT_LE(maxChannelDifference(group->lookupTable(), expected), blended ? 1 : 0);
    }
}

// Two levels are allowed because two roundings can add up: the blended table may be one level off
// the CPU's, and the lookup through it rounds again.
TEST_F(FilmBundle, RendersTheBlendedTableLikeTheCpu) {
    auto group = filmGroup("BWCC_01.jpg", 4);
    ASSERT_TRUE(group);
    const auto table = cpuBlend(monochrome, bwFilm, 0.4);
    const auto input = randomColours(48, 32, 11);
    EXPECT_TRUE(pixelsNear(
        render(input, group), 48, 32, [&](int x, int y) { return cpuLookup(table, pixelAt(input, x, y)); },
        2));
}

// A kept group's strength changed is the group made at that strength, pixel for pixel, for a
// still drawn again through it (the preview) and for both base tables; only the uniform changed.
TEST_F(FilmBundle, AStrengthSetOnTheKeptGroupDrawsWhatANewGroupDraws) {
    const auto input = randomColours(40, 24, 17);
    for (const char* name : {"TLVN_03.jpg", "BWCC_01.jpg"}) {
        SCOPED_TRACE(name);
        auto kept = filmGroup(name, 7);
        ASSERT_TRUE(kept);
        auto picture = std::make_shared<PrismelPicture>(input);
        picture->addTarget(kept);
        // The order goes from a blend to both unblended ends, 0 and 10, then back to a blend and
        // past the film, so a table left over from the previous strength would show.
        for (int strength : {3, 0, 10, 6, 12}) {
            SCOPED_TRACE(strength);
            kept->setStrength(strength);
            EXPECT_EQ(kept->strength(), strength);
            // The table goes through again at the new strength before the still does. The picture
            // is attached to the group alone and does not send the table itself.
            kept->lookupImageSource()->processImage();
            kept->useNextFrameForImageCapture();
            picture->processImage();
            const auto drawn = kept->imageFromCurrentFramebuffer().bitmap();
            auto fresh = filmGroup(name, strength);
            ASSERT_TRUE(fresh);
            // render() gives the new group a picture of its own, so the kept one stays attached to
            // its picture through all the strengths.
            EXPECT_EQ(maxChannelDifference(drawn, render(input, fresh)), 0);
            EXPECT_EQ(maxChannelDifference(kept->lookupTable(), fresh->lookupTable()), 0);
        }
        picture->removeAllTargets();
    }
}

// With these names the base and the film are both the identity table, so strength 7 still has to
// leave colours alone, to within one level of rounding.
TEST_F(FilmBundle, NoFilmNamesBecomeTheIdentity) {
    for (const char* name : {"NoFilter", ""}) {
        SCOPED_TRACE(name);
        // The name is replaced in the look itself, before any table is loaded.
        EXPECT_EQ(PrismelFilmLook::forTable(name, 7).tableName, "LKUP.png");
        auto group = filmGroup(name, 7);
        ASSERT_TRUE(group);
        EXPECT_LE(maxChannelDifference(group->lookupTable(), identity), 1);
        const auto input = randomColours(16, 16, 2);
        EXPECT_LE(maxChannelDifference(render(input, group), input), 1);
    }
}

TEST_F(FilmBundle, OnlyAnUpperCaseBWPrefixSelectsTheBlackAndWhiteBase) {
    // Film tables that begin with "bw" or "B" are colour films.
    bundle.add("bwxx_01.jpg", film);
    // A name shorter than the two-letter prefix has to be handled as well.
    bundle.add("B", film);
    for (const char* name : {"bwxx_01.jpg", "B"}) {
        SCOPED_TRACE(name);
        auto group = filmGroup(name, 0);  // strength 0 is the base table
        ASSERT_TRUE(group);
        EXPECT_EQ(maxChannelDifference(group->lookupTable(), identity), 0);
    }
}

TEST_F(FilmBundle, AFilmTableOfAnotherSizeIsResampledToTheBase) {
    // A 512-texel table holds the same film at twice the resolution; the blend takes the base's size.
    const auto bigFilm = makeBitmap(512, 512, [&](int x, int y) { return pixelAt(film, x / 2, y / 2); });
    // Each film texel fills a 2 by 2 block here: columns 6 and 7 both hold column 3 of the film.
    // Halving the size therefore gives the film back, and the blend can be checked against the
    // small table.
    bundle.add("BIG_01.jpg", bigFilm);
    // A strength between 0 and 10 is needed, because at 10 the film's table is used as loaded and
    // nothing is blended.
    auto group = filmGroup("BIG_01.jpg", 5);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->lookupTable().width(), 256);
    EXPECT_EQ(group->lookupTable().height(), 256);
    EXPECT_LE(maxChannelDifference(group->lookupTable(), cpuBlend(identity, film, 0.5)), 1);
}

TEST_F(FilmBundle, AMissingOrUnreadableTableIsAnErrorNamingIt) {
    bundle.addBytes("BROKEN_01.jpg", "not an image");
    // The field named is the file the error has to mention, which is not always the film asked
    // for: a BW film without its base table has to report the base.
    struct Case {
        const char* name;
        int mix;
        bool dropMonochromeBase;
        const char* named;
    } cases[] = {
        {"TLVN_99.jpg", 10, false, "TLVN_99.jpg"},     {"TLVN_99.jpg", 5, false, "TLVN_99.jpg"},
        {"BWCC_01.jpg", 0, true, "LKUP_BW.png"},       {"BWCC_01.jpg", 3, true, "LKUP_BW.png"},
        {"BROKEN_01.jpg", 10, false, "BROKEN_01.jpg"}, {"../LKUP.png", 10, false, "../LKUP.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dropMonochromeBase) std::filesystem::remove(bundle.path() / "LKUP_BW.png");
        auto group = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable(c.name, c.mix));
        ASSERT_FALSE(group.ok());
        // The quotes are part of the search, so the name has to appear whole and exactly as given,
        // not as the tail of a longer path.
        EXPECT_NE(group.error().find(std::string("\"") + c.named + "\""), std::string::npos) << group.error();
        EXPECT_NE(group.error().find("must be added"), std::string::npos) << group.error();
        // Puts back the base table that a row may have removed, so the next row starts from a full
        // bundle.
        bundle.add("LKUP_BW.png", monochrome);
    }
}

// create() takes no strength here, so the table has to equal the film's with no difference at all.
TEST_F(FilmBundle, TheThumbnailUsesTheFilmsOwnTableWhateverTheStrength) {
    auto group = PrismelThumbnailLookupFilter::create("TLVN_03.jpg");
    ASSERT_TRUE(group.ok()) << group.error();
    EXPECT_EQ(maxChannelDifference((*group)->lookupTable(), film), 0);

    const auto first = randomColours(16, 8, 4), second = randomColours(16, 8, 5);
    EXPECT_TRUE(pixelsNear(
        render(first, *group), 16, 8, [&](int x, int y) { return cpuLookup(film, pixelAt(first, x, y)); },
        2));
    // Sending the table again lets the same group take one more still.
    (*group)->prepareForImageCapture();
    // Done by hand because render() would ask for the capture with useNextFrameForImageCapture(),
    // and here prepareForImageCapture() has to be enough on its own.
    auto picture = std::make_shared<PrismelPicture>(second);
    picture->addTarget(*group);
    picture->processImage();
    EXPECT_TRUE(pixelsNear((*group)->imageFromCurrentFramebuffer().bitmap(), 16, 8,
                           [&](int x, int y) { return cpuLookup(film, pixelAt(second, x, y)); }, 2));
}

TEST_F(FilmBundle, ThumbnailNamesFollowTheSameRules) {
    auto group = PrismelThumbnailLookupFilter::create("NoFilter");
    ASSERT_TRUE(group.ok()) << group.error();
    EXPECT_LE(maxChannelDifference((*group)->lookupTable(), identity), 1);

    auto missing = PrismelThumbnailLookupFilter::create("MOOD_11.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("\"MOOD_11.jpg\""), std::string::npos) << missing.error();
}

// The lookup filter is both the first and the last filter of the group, yet filterCount() stays 0.
// A rotation set on the group has to reach that filter, which the 6 by 4 input coming out as 4 by
// 6 confirms.
TEST_F(FilmBundle, TheGroupForwardsToItsOneLookupFilter) {
    auto group = filmGroup("TLVN_03.jpg", 10);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->initialFilters().size(), 1u);
    EXPECT_EQ(group->initialFilters()[0], group->lookupFilter());
    EXPECT_EQ(group->terminalFilter(), group->lookupFilter());
    EXPECT_EQ(group->filterCount(), 0u);
    group->setInputRotation(rotateRight, 0);
    EXPECT_EQ(group->lookupFilter()->inputRotation(), rotateRight);
    const auto out = render(randomColours(6, 4, 9), group);
    EXPECT_EQ(out.width(), 4);
    EXPECT_EQ(out.height(), 6);
}

// The tables of the real bundle, when it has been generated.
TEST(FilmLookupBundle, GeneratedTablesFollowTheLayout) {
    const std::filesystem::path dir = ARDENO_TEST_RESOURCE_DIR;
    if (!std::filesystem::exists(dir / "LKUP.png") || !std::filesystem::exists(dir / "TLVN_03.jpg"))
        GTEST_SKIP() << "no generated bundle in " << dir;
    ::setenv("ARDENO_RESOURCES", dir.c_str(), 1);
    // The look holds a bare file name, so the resource folder has to be set before this call.
    auto identity = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable("LKUP.png", 10));
    ASSERT_TRUE(identity.ok()) << identity.error();
    const auto input = allLevelsImage();
    EXPECT_TRUE(pixelsNear(
        render(input, *identity), input.width(), input.height(),
        [&](int x, int y) { return pixelAt(input, x, y); }, 1));

    auto film = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable("TLVN_03.jpg", 10));
    ASSERT_TRUE(film.ok()) << film.error();
    const auto colours = randomColours(48, 32, 21);
    // There is no source bitmap to compare a generated film with, so the group's own table is the
    // reference. This checks that drawing agrees with the table, not what the table contains.
    const auto table = (*film)->lookupTable();
    EXPECT_TRUE(pixelsNear(
        render(colours, *film), 48, 32,
        [&](int x, int y) { return cpuLookup(table, pixelAt(colours, x, y)); }, 2));
}
