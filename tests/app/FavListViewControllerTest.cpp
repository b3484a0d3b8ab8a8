/*
 * Drives the favourites screen through its buttons, rows and sheets, and compares the list it
 * holds in memory with the one in its settings folder. A test may first replace the seeded
 * favourites, then calls load() to build a screen over the shared store. Reading back goes through
 * a second store opened on the same folder, so a change still waiting in memory does not pass as
 * saved. The keys the screen reports gather in one list per test, which shows how often it stored
 * something.
 */
#include <gtest/gtest.h>

#include "TempDirectory.h"
#include "app/AppDelegate.h"
#include "app/FavListViewController.h"
#include "app/FilmCatalogue.h"

namespace ardeno {
namespace {

using List = std::vector<std::string>;
using test::TempDirectory;

// A store launched once (so both favourite lists hold the seeded ten), then the test's own
// changes; reopen() reads what reached the disk.
class FavouritesScreen : public ::testing::Test {
protected:
    FavouritesScreen() { launch(); }
    // Launching works through a store of its own on the same folder, so defaults_ has to reload
    // before it sees the seeded lists. The last test calls this again to play a second launch.
    void launch() {
        UserDefaults defaults(config());
        AppDelegate app(defaults, dir_ / "Documents");
        Application phone;
        app.application(phone);
        defaults_.reload();
    }
    void givenFavorites(const List& favorites) {
        defaults_.setStringArray(favorites, kFavoriteKey);
        ASSERT_TRUE(defaults_.synchronize().ok());
    }
    // Replaces the previous screen, which leaves a reference from an earlier call dangling. told_
    // is not cleared, so it counts across screens. shownTexts() needs this call first, because
    // screen_ starts out null.
    FavListViewController& load() {
        screen_ = std::make_unique<FavListViewController>(defaults_);
        screen_->setStoredListChangedHandler([this](const std::string& key) { told_.push_back(key); });
        screen_->viewDidLoad();
        return *screen_;
    }
    std::filesystem::path config() const { return dir_ / "config"; }
    UserDefaults reopen() const { return UserDefaults(config()); }
    List shownTexts() const {
        List texts;
        for (int row = 0; row < screen_->numberOfRowsInSection(); ++row)
            texts.push_back(screen_->displayedCell(row).textLabel.text);
        return texts;
    }

    // dir_ must stay declared before defaults_: members are built in that order, and config()
    // reads dir_ to open the store.
    TempDirectory dir_;
    UserDefaults defaults_{config()};
    std::unique_ptr<FavListViewController> screen_;
    List told_;
};

TEST_F(FavouritesScreen, ShowsEachFavouriteByDisplayNameAndNumber) {
    FavListViewController& screen = load();
    EXPECT_EQ(screen.navigationItem.title, "Favorite List");
    EXPECT_EQ(screen.navigationItem.rightBarButtonItem->title, "Edit");
    ASSERT_EQ(screen.toolbar.items.size(), 3u);
    EXPECT_EQ(screen.toolbar.items[0].title, "Clear List");
    EXPECT_TRUE(screen.toolbar.items[1].flexibleSpace);
    EXPECT_EQ(screen.toolbar.items[2].title, "Set to Default");
    ASSERT_EQ(screen.numberOfRowsInSection(), 10);
    EXPECT_EQ(shownTexts().front(), "TLVN_01.jpg - 01");
    EXPECT_EQ(shownTexts().back(), "TLVN_10.jpg - 10");
    const TableCell cell = screen.displayedCell(0);
    EXPECT_EQ(cell.accessoryType, CellAccessory::None);
    EXPECT_FALSE(cell.highlightable);

    // A family with a display name shows it in place of the file name: BWHT_07.jpg becomes "B&W
    // High Contrast 2" followed by its 07.
    givenFavorites({"BWHT_07.jpg", "CMOD_02.jpg", "CNGP_03.jpg"});
    load();
    EXPECT_EQ(shownTexts(), (List{"B&W High Contrast 2 - 07", "Mood - 02", "Negative Portrait - 03"}));
}

TEST_F(FavouritesScreen, EveryRowDeletesAndMovesAnywhereInEditMode) {
    givenFavorites({"A_01.jpg", "B_02.jpg", "C_03.jpg", "D_04.jpg"});
    FavListViewController& screen = load();
    EXPECT_FALSE(screen.deleteRow(0));  // no delete control outside edit mode
    screen.pressEditButton();
    for (int row = 0; row < 4; ++row) {
        const TableCell cell = screen.displayedCell(row);
        EXPECT_TRUE(cell.showsDeleteControl && cell.showsReorderControl && cell.indented) << row;
    }
    EXPECT_EQ(screen.dragRow(3, 0), 0);
    EXPECT_EQ(screen.listArray(), (List{"D_04.jpg", "A_01.jpg", "B_02.jpg", "C_03.jpg"}));
    // The target is the row where the film ends up, counted after it has left its old place:
    // dragging D from 0 to 3 makes it last in a list of four.
    EXPECT_EQ(screen.dragRow(0, 3), 3);
    EXPECT_EQ(screen.listArray(), (List{"A_01.jpg", "B_02.jpg", "C_03.jpg", "D_04.jpg"}));
    EXPECT_TRUE(screen.deleteRow(1));
    // One entry proves that the delete refused outside edit mode did not reach the table either.
    EXPECT_EQ(screen.tableView.deletedRows, (std::vector<IndexPath>{{0, 1}}));
    EXPECT_FALSE(screen.deleteRow(3));  // the list is one shorter now
    EXPECT_EQ(screen.listArray(), (List{"A_01.jpg", "C_03.jpg", "D_04.jpg"}));
}

TEST_F(FavouritesScreen, DeletionsAreStoredWhenEditModeEndsAndLostWhenTheScreenCloses) {
    {
        FavListViewController& screen = load();
        screen.pressEditButton();
        ASSERT_TRUE(screen.deleteRow(0));
        // Row 0 again, because the list closed up after the first delete; together the two calls
        // take the first two films.
        ASSERT_TRUE(screen.deleteRow(0));
        screen_.reset();  // closed while still editing
    }
    EXPECT_EQ(reopen().stringArrayForKey(kFavoriteKey), defaultFavorites());
    EXPECT_TRUE(told_.empty());

    FavListViewController& screen = load();
    screen.pressEditButton();
    ASSERT_TRUE(screen.deleteRow(0));
    ASSERT_TRUE(screen.deleteRow(0));
    // Still in edit mode, so the disk keeps all ten. The next press of the same button ends the
    // mode and writes the eight that are left.
    EXPECT_EQ(reopen().stringArrayForKey(kFavoriteKey), defaultFavorites());
    screen.pressEditButton();
    const List seeded = defaultFavorites();
    const List shortened(seeded.begin() + 2, seeded.end());
    EXPECT_EQ(reopen().stringArrayForKey(kFavoriteKey), shortened);
    // Two deletions make one report, since the list is stored once, when editing ends.
    EXPECT_EQ(told_, List{kFavoriteKey});
}

TEST_F(FavouritesScreen, ClearAndSetToDefaultAskOnSheetsAndStoreAtOnce) {
    FavListViewController& screen = load();
    struct Sheet {
        const char* toolbarButton;
        int tag;
        const char* destructive;
    };
    // Both sheets are opened and cancelled first, so the checks after the loop can show that
    // Cancel changes neither the list nor the store.
    for (const Sheet& s :
         {Sheet{"Clear List", 0, "Clear List"}, Sheet{"Set to Default", 1, "Set to Default"}}) {
        ASSERT_TRUE(screen.toolbar.press(s.toolbarButton));
        ASSERT_TRUE(screen.presentedSheet);
        EXPECT_EQ(screen.presentedSheet->tag, s.tag);
        ASSERT_EQ(screen.presentedSheet->actions.size(), 2u);
        EXPECT_EQ(screen.presentedSheet->actions[0].title, s.destructive);
        EXPECT_EQ(screen.presentedSheet->actions[0].style, Alert::Action::Style::Destructive);
        EXPECT_EQ(screen.presentedSheet->actions[1].title, "Cancel");
        EXPECT_TRUE(screen.pressSheetButton("Cancel"));
        EXPECT_FALSE(screen.presentedSheet);
    }
    EXPECT_EQ(screen.listArray(), defaultFavorites());
    EXPECT_TRUE(told_.empty());

    screen.favSetClear();
    EXPECT_TRUE(screen.pressSheetButton("Clear List"));
    EXPECT_EQ(screen.numberOfRowsInSection(), 0);
    // The lookup returns an optional, so a removed key would not compare equal to an empty list.
    EXPECT_EQ(reopen().stringArrayForKey(kFavoriteKey), List{});  // stored empty, not removed

    screen.favSetDefault();
    EXPECT_TRUE(screen.pressSheetButton("Set to Default"));
    EXPECT_EQ(screen.listArray(), defaultFavorites());
    EXPECT_EQ(reopen().stringArrayForKey(kFavoriteKey), defaultFavorites());
    // One report and one table reload for each confirmed sheet; the two cancelled ones added
    // nothing.
    EXPECT_EQ(told_, (List{kFavoriteKey, kFavoriteKey}));
    EXPECT_EQ(screen.tableView.reloads, 2);
}

TEST_F(FavouritesScreen, SetToDefaultWithoutAStoredDefaultRemovesTheFavouritesForTheNextLaunch) {
    givenFavorites({"CNGP_03.jpg"});
    defaults_.removeObjectForKey(kFavDefaultKey);
    // Set to 1 beforehand so that the 0 read at the end must come from the second launch. The
    // flush that follows matters too, because launch() opens its own store from disk.
    defaults_.setInteger(1, kLaunchGuideKey);
    ASSERT_TRUE(defaults_.synchronize().ok());
    FavListViewController& screen = load();
    screen.favSetDefaultAction();
    EXPECT_EQ(screen.numberOfRowsInSection(), 0);
    EXPECT_FALSE(reopen().hasKey(kFavoriteKey));
    EXPECT_EQ(told_, List{kFavoriteKey});

    // With the favourites key gone, this launch seeds both lists again, including the default list
    // that was removed above.
    launch();
    EXPECT_EQ(defaults_.stringArrayForKey(kFavoriteKey), defaultFavorites());
    EXPECT_EQ(defaults_.stringArrayForKey(kFavDefaultKey), defaultFavorites());
    EXPECT_EQ(defaults_.integerForKey(kLaunchGuideKey), 0);  // the guide shows again
}

}  // namespace
}  // namespace ardeno
