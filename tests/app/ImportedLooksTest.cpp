// Imported looks in the editor: the "Imported" category appears with them and goes with the last
// one, its cells are live thumbnails named after the looks, a look renders exactly (no chain
// exposure), and favourites, the random pick and removal work with them; a bad file is a notice
// and changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "EditorTestSupport.h"
#include "EngineTestSupport.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "app/ViewController.h"
#include "platform/LookFolder.h"

namespace ardeno {
namespace {

namespace fs = std::filesystem;

class ImportedLooks : public test::EditorTest {
protected:
    ImportedLooks() {
        // The looks folder lies in the test's own data folder, never the user's.
        ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    }
    ~ImportedLooks() override { ::unsetenv("XDG_DATA_HOME"); }

    // A .cube of a look given on the nodes of a 9-node table.
    fs::path writeCube(const std::string& name, const LookFunction& look) {
        const fs::path path = dir_.path() / name;
        std::ofstream(path) << cubeText(look, 9, name);
        return path;
    }
    std::string lastNotice() const {
        return editor_->notices.notices.empty() ? "" : editor_->notices.notices.back().text;
    }
    int importedRow() const { return categoryRowCount(StripOwner::Editor); }
};

LookColour inverted(const LookColour& c) { return {1 - c[0], 1 - c[1], 1 - c[2]}; }
LookColour swapped(const LookColour& c) { return {c[2], c[0], c[1]}; }

TEST_F(ImportedLooks, TheImportedCategoryShowsTheLooksAndRendersThemExactly) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(240, 160));
    EXPECT_EQ(editor.numberOfRowsInSection(editor.filterTableCategory), 3) << "hidden while there are none";

    ASSERT_TRUE(editor.importLooks({writeCube("Negative.cube", inverted), writeCube("Swap.cube", swapped)}));
    EXPECT_EQ(lastNotice(), "Imported 2 looks");
    ASSERT_EQ(editor.numberOfRowsInSection(editor.filterTableCategory), 4);
    EXPECT_EQ(editor.categoryCellForRow(importedRow()).textLabel.text, "Imported");

    editor.didSelectRowAtIndexPath(editor.filterTableCategory, importedRow());
    ASSERT_EQ(editor.filterTableFilter.rows, 2);
    EXPECT_EQ(editor.filterCellForRow(0).filterNumberLabel.text, "Negative");
    EXPECT_EQ(editor.filterCellForRow(1).filterNumberLabel.text, "Swap");
    // The cell's thumbnail is the look of the thumbnail tier: inverted, so dark where it was light.
    Bitmap thumbnail;
    editor.filterCellForRow(0).thumbnailView->setPresenter([&](const Bitmap& frame) { thumbnail = frame; });
    editor.filterCellForRow(0);
    prismel::dispatchSyncOnProcessingQueue([] {});
    ASSERT_FALSE(thumbnail.empty());

    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 0);
    EXPECT_EQ(editor.filmChoice().film, "Negative.look.png");
    EXPECT_EQ(editor.filmChoice().strength, 5);
    EXPECT_FALSE(editor.filterSlider.hidden);
    // At strength 10 the preview is the look of the preview tier exactly: 255 - each level, with
    // no exposure step before it (which would leave the lightest levels well above 255 - level).
    editor.chooseFilm("Negative.look.png", 10);
    editor.updatePreview();
    // The preview fills the view's width, centred between black bars: its middle rows compared.
    const Bitmap frame = presentedFrame(), preview = editor.frameImagePreview().bitmap().toRGBA();
    ASSERT_EQ(frame.width(), preview.width());
    int worst = 0;
    for (int dy = -20; dy <= 20; dy += 10) {
        const std::uint8_t *shown = frame.row(frame.height() / 2 + dy),
                           *source = preview.row(preview.height() / 2 + dy);
        for (int x = 0; x < frame.width() * 4; ++x)
            if (x % 4 != 3) worst = std::max(worst, std::abs(shown[x] - (255 - source[x])));
    }
    EXPECT_LE(worst, 4);
}

TEST_F(ImportedLooks, FavouritesRandomAndRemovalWorkWithLooks) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(120, 80));
    ASSERT_TRUE(editor.importLooks({writeCube("Negative.cube", inverted), writeCube("Swap.cube", swapped)}));
    editor.didSelectRowAtIndexPath(editor.filterTableCategory, importedRow());
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 1);

    editor.markFavorite();
    EXPECT_TRUE(isFavorite(*defaults_, "Swap.look.png"));
    EXPECT_EQ(favoriteDisplayText("Swap.look.png"), "Imported - Swap");

    // Shown the imported looks, the random pick is one of them.
    for (int i = 0; i < 6; ++i) {
        editor.randomFilter();
        EXPECT_EQ(editor.filterCategoryName(), "Imported");
        EXPECT_TRUE(isImportedLookName(editor.filmChoice().film)) << editor.filmChoice().film;
    }

    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 1);
    ASSERT_TRUE(editor.chosenFilmIsImportedLook());
    editor.removeChosenLook();
    EXPECT_EQ(lastNotice(), "Removed the look \"Swap\"");
    EXPECT_FALSE(fs::exists(importedLooksDirectory() / "Swap.look.png"));
    EXPECT_EQ(editor.filmChoice().film, kIdentityTable) << "the photo is left without the removed look";
    EXPECT_TRUE(editor.filterSlider.hidden);
    ASSERT_EQ(editor.filterTableFilter.rows, 1);

    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 0);
    editor.removeChosenLook();
    EXPECT_EQ(editor.numberOfRowsInSection(editor.filterTableCategory), 3)
        << "the category goes with the last look";
    EXPECT_EQ(editor.filterCategoryName(), kNoFilmCategory);
}

TEST_F(ImportedLooks, ABadFileIsANoticeAndImportsNothing) {
    ViewController& editor = startEditor();
    const fs::path bad = dir_.path() / "absurd.cube";
    std::ofstream(bad) << "LUT_3D_SIZE 100000\n";
    EXPECT_FALSE(editor.importLooks({writeCube("Negative.cube", inverted), bad}));
    EXPECT_NE(lastNotice().find("absurd.cube: line 1: LUT_3D_SIZE 100000 is outside 2 to 129"),
              std::string::npos)
        << lastNotice();
    EXPECT_EQ(editor.notices.notices.back().kind, Notice::Kind::Error);
    EXPECT_EQ(editor.numberOfRowsInSection(editor.filterTableCategory), 3);
    EXPECT_TRUE(ardeno::importedLooks().empty());
}

TEST_F(ImportedLooks, TheChosenFilmExportsAsTheLookItShows) {
    ViewController& editor = startEditor();
    openPhoto(test::gradientPhoto(120, 80));
    editor.chooseFilm("TLVN_03.jpg", 7);
    const fs::path cube = dir_.path() / "TLVN_03.cube", hald = dir_.path() / "TLVN_03.png";
    ASSERT_TRUE(editor.exportChosenFilm(cube));
    ASSERT_TRUE(editor.exportChosenFilm(hald));
    auto fromCube = readLookFile(cube), fromHald = readLookFile(hald);
    ASSERT_TRUE(fromCube) << fromCube.error();
    ASSERT_TRUE(fromHald) << fromHald.error();
    EXPECT_EQ(fromCube->title, "TLVN_03 at strength 7");
    EXPECT_EQ(fromCube->size, 33);
    EXPECT_EQ(fromHald->size, 64);
    const auto look = filmLookFunction("TLVN_03.jpg", 7);
    ASSERT_TRUE(look);
    for (const LookColour in : {LookColour{0.1, 0.5, 0.9}, LookColour{0.8, 0.3, 0.2}}) {
        const auto want = (*look)(in), a = fromCube->apply(in), b = fromHald->apply(in);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[k], want[k], 2 / 255.0);
            EXPECT_NEAR(b[k], want[k], 2 / 255.0);
        }
    }
}

}  // namespace
}  // namespace ardeno
