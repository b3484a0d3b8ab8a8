#include <gtest/gtest.h>

#include <fstream>

#include "EditorTestSupport.h"
#include "TempDirectory.h"
#include "app/FilmCatalogue.h"
#include "app/ListViewController.h"
#include "app/ViewController.h"

namespace ardeno {
namespace {

using List = std::vector<std::string>;
using test::TempDirectory;

const std::string kDash = "\u2014";

// A store as launch leaves it, with the filter list the test gives; reopen() reads what reached
// the disk.
class FilterListScreen : public ::testing::Test {
protected:
    void given(const List& filterList, const List& filterDefault) {
        defaults_.setStringArray(filterList, kFilterListKey);
        defaults_.setStringArray(filterDefault, kFilterDefaultKey);
        ASSERT_TRUE(defaults_.synchronize().ok());
    }
    ListViewController& load() {
        screen_ = std::make_unique<ListViewController>(defaults_);
        screen_->setStoredListChangedHandler([this](const std::string& key) { told_.push_back(key); });
        screen_->viewDidLoad();
        return *screen_;
    }
    UserDefaults reopen() const { return UserDefaults(dir_.path()); }

    TempDirectory dir_;
    UserDefaults defaults_{dir_.path()};
    std::unique_ptr<ListViewController> screen_;
    List told_;
};

TEST_F(FilterListScreen, SeededListShowsTheFixedRowsAndOnlyTheThirdMoves) {
    given(defaultFilterList(), defaultFilterList());
    ListViewController& screen = load();
    EXPECT_EQ(screen.navigationItem.title, "Filter List");
    EXPECT_EQ(screen.navigationItem.rightBarButtonItem->title, "Edit");
    EXPECT_EQ(screen.navigationBar.barTintColor, (Colour{237 / 255.0, 20 / 255.0, 91 / 255.0, 1}));
    EXPECT_EQ(screen.toolbar.items.back().title, "Set to Default");
    ASSERT_EQ(screen.numberOfRowsInSection(), 3);

    const CellAccessory accessories[] = {CellAccessory::None, CellAccessory::DisclosureIndicator,
                                         CellAccessory::None};
    screen.pressEditButton();
    EXPECT_EQ(screen.navigationItem.rightBarButtonItem->title, "Done");
    for (int row = 0; row < 3; ++row) {
        const TableCell cell = screen.displayedCell(row);
        EXPECT_EQ(cell.textLabel.text, defaultFilterList()[row]);
        EXPECT_EQ(cell.accessoryType, accessories[row]) << row;
        EXPECT_EQ(cell.highlightable, row == 1) << row;
        EXPECT_EQ(cell.showsReorderControl, row == 2) << row;
        EXPECT_FALSE(cell.showsDeleteControl);
        EXPECT_FALSE(cell.indented);
    }
    // "Mood" can only stay where it is; the fixed rows cannot be dragged at all.
    EXPECT_EQ(screen.dragRow(2, 0), 2);
    EXPECT_EQ(screen.dragRow(0, 2), std::nullopt);
    EXPECT_EQ(screen.dragRow(1, 2), std::nullopt);
    EXPECT_EQ(screen.listArray(), defaultFilterList());
}

// A longer list, as an older version could leave it: the entries from the third on reorder
// among themselves; nothing lands above row 2.
TEST_F(FilterListScreen, ReorderKeepsTheFirstTwoEntriesInPlace) {
    const List stored{kDash, "Tolvenna", "Mood", "B&W Classic", "Cafe"};
    struct Case {
        int from, proposed;
        std::optional<int> landed;
        List after;
    };
    const Case cases[] = {
        {4, 2, 2, {kDash, "Tolvenna", "Cafe", "Mood", "B&W Classic"}},
        {4, 0, 2, {kDash, "Tolvenna", "Cafe", "Mood", "B&W Classic"}},
        {3, 1, 2, {kDash, "Tolvenna", "B&W Classic", "Mood", "Cafe"}},
        {2, 4, 4, {kDash, "Tolvenna", "B&W Classic", "Cafe", "Mood"}},
        {2, 9, 4, {kDash, "Tolvenna", "B&W Classic", "Cafe", "Mood"}},  // dropped past the end
        {0, 3, std::nullopt, stored},
        {1, 4, std::nullopt, stored},
    };
    for (const Case& c : cases) {
        given(stored, defaultFilterList());
        ListViewController& screen = load();
        screen.setEditing(true, true);
        EXPECT_EQ(screen.dragRow(c.from, c.proposed), c.landed) << c.from << " to " << c.proposed;
        EXPECT_EQ(screen.listArray(), c.after) << c.from << " to " << c.proposed;
    }
}

TEST_F(FilterListScreen, ReorderIsStoredOnlyWhenEditModeEnds) {
    given({kDash, "Tolvenna", "Mood", "Cafe"}, defaultFilterList());
    ListViewController& screen = load();
    EXPECT_EQ(screen.dragRow(3, 2), std::nullopt);  // outside edit mode no row shows a control
    screen.pressEditButton();
    ASSERT_EQ(screen.dragRow(3, 2), 2);
    EXPECT_EQ(reopen().stringArrayForKey(kFilterListKey), (List{kDash, "Tolvenna", "Mood", "Cafe"}));
    EXPECT_TRUE(told_.empty());

    screen.pressEditButton();
    const List reordered{kDash, "Tolvenna", "Cafe", "Mood"};
    EXPECT_EQ(reopen().stringArrayForKey(kFilterListKey), reordered);
    EXPECT_EQ(told_, List{kFilterListKey});
    EXPECT_EQ(screen.navigationItem.rightBarButtonItem->title, "Edit");
    EXPECT_EQ(load().listArray(), reordered);  // the next screen reads the stored list
}

TEST_F(FilterListScreen, SetToDefaultAsksFirstThenStoresTheDefaultAtOnce) {
    given({kDash, "Tolvenna", "Cafe", "Mood"}, {kDash, "Tolvenna", "Mood", "Cafe"});
    ListViewController& screen = load();
    ASSERT_TRUE(screen.toolbar.press("Set to Default"));
    ASSERT_TRUE(screen.presentedSheet);
    ASSERT_EQ(screen.presentedSheet->actions.size(), 2u);
    EXPECT_EQ(screen.presentedSheet->actions[0].style, Alert::Action::Style::Destructive);
    EXPECT_EQ(screen.presentedSheet->actions[1].title, "Cancel");

    EXPECT_TRUE(screen.pressSheetButton("Cancel"));
    EXPECT_FALSE(screen.presentedSheet);
    EXPECT_EQ(reopen().stringArrayForKey(kFilterListKey), (List{kDash, "Tolvenna", "Cafe", "Mood"}));

    const int reloads = screen.tableView.reloads;
    screen.filterSetDefault();
    EXPECT_TRUE(screen.pressSheetButton("Set to Default"));
    EXPECT_EQ(screen.listArray(), (List{kDash, "Tolvenna", "Mood", "Cafe"}));
    EXPECT_EQ(reopen().stringArrayForKey(kFilterListKey), (List{kDash, "Tolvenna", "Mood", "Cafe"}));
    EXPECT_GT(screen.tableView.reloads, reloads);
    EXPECT_EQ(told_, List{kFilterListKey});
}

// A store that lost its lists (damaged and moved aside) gets the list launch would seed, so the
// screen never offers an empty list and the editor's strips stay whole.
TEST_F(FilterListScreen, MissingListsReadAsTheSeededList) {
    ListViewController& screen = load();
    EXPECT_EQ(screen.listArray(), defaultFilterList());
    screen.filterSetDefaultAction();
    EXPECT_EQ(reopen().stringArrayForKey(kFilterListKey), defaultFilterList());
}

TEST_F(FilterListScreen, SecondRowOpensTheFavouritesWhateverItSays) {
    given({kDash, "Cafe", "Mood"}, defaultFilterList());
    defaults_.setStringArray({"CNGP_03.jpg"}, kFavoriteKey);
    ListViewController& screen = load();
    std::shared_ptr<FavListViewController> pushed;
    screen.setPushHandler([&](const std::shared_ptr<FavListViewController>& fav) { pushed = fav; });
    screen.tableView.highlightedRow = IndexPath{0, 0};
    screen.didSelectRowAtIndexPath(0);
    screen.didSelectRowAtIndexPath(2);
    EXPECT_FALSE(pushed);
    EXPECT_FALSE(screen.tableView.highlightedRow);  // a tap never leaves a row highlighted

    screen.didSelectRowAtIndexPath(1);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed, screen.favListViewController());
    EXPECT_EQ(pushed->navigationItem.title, "Favorite List");
    EXPECT_EQ(pushed->displayedCell(0).textLabel.text, "Negative Portrait - 03");
    // The pushed screen tells the same listener.
    pushed->favSetClearAction();
    EXPECT_EQ(told_, List{kFavoriteKey});
    screen.popViewController();
    EXPECT_FALSE(screen.favListViewController());
}

TEST_F(FilterListScreen, AStoreThatCannotBeWrittenLeavesANotice) {
    TempDirectory dir;
    std::ofstream(dir / "file") << "x";
    UserDefaults unwritable(dir / "file" / "config");  // its folder can never be created
    ListViewController screen(unwritable);
    screen.viewDidLoad();
    screen.setEditing(true, false);
    screen.setEditing(false, false);
    EXPECT_NE(screen.notice.find("Couldn't save the list"), std::string::npos);
    EXPECT_EQ(unwritable.stringArrayForKey(kFilterListKey), defaultFilterList());  // kept in memory
}

// The editor presents the screen; what the screen stores reaches the editor's strips at once.
class EditorWithLists : public test::EditorTest {};

TEST_F(EditorWithLists, StripsAndFavouriteButtonFollowTheScreensAtOnce) {
    defaults_->setStringArray({kDash, "Tolvenna", "Mood", "Cafe"}, kFilterListKey);
    ViewController& editor = startEditor();
    std::vector<ScreenRequest> requests;
    editor.setRequestHandler([&](ScreenRequest r) { requests.push_back(r); });
    editor.didSelectRowAtIndexPath(editor.filterTableCategory, 2);  // Mood
    editor.didSelectRowAtIndexPath(editor.filterTableFilter, 0);
    ASSERT_EQ(editor.filterPreviewName(), "MOOD_01.jpg");
    EXPECT_FALSE(editor.buttonFavorite.selected);

    editor.filterList();
    ASSERT_TRUE(editor.listViewController());
    EXPECT_EQ(requests.back(), ScreenRequest::PresentFilterList);
    ListViewController& list = *editor.listViewController();
    EXPECT_EQ(list.navigationItem.leftBarButtonItem->title, "Close");
    const int reloads = editor.filterTableCategory.reloads;
    list.pressEditButton();
    ASSERT_EQ(list.dragRow(3, 2), 2);
    list.pressEditButton();
    EXPECT_GT(editor.filterTableCategory.reloads, reloads);
    EXPECT_EQ(editor.categoryCellForRow(2).textLabel.text, "Cafe");
    EXPECT_EQ(editor.filterTableCategory.selectedRow, std::nullopt);  // Mood left the strip

    // The favourites screen: restoring the defaults drops nothing the editor shows, adding the
    // shown film through the editor and removing it on the screen turns the button off.
    editor.markFavorite();
    EXPECT_TRUE(editor.buttonFavorite.selected);
    list.didSelectRowAtIndexPath(1);
    FavListViewController& fav = *list.favListViewController();
    ASSERT_EQ(fav.listArray().back(), "MOOD_01.jpg");
    fav.pressEditButton();
    ASSERT_TRUE(fav.deleteRow(fav.numberOfRowsInSection() - 1));
    EXPECT_TRUE(editor.buttonFavorite.selected);  // nothing is stored before edit mode ends
    fav.pressEditButton();
    EXPECT_FALSE(editor.buttonFavorite.selected);

    list.navigationItem.leftBarButtonItem->press();
    EXPECT_FALSE(editor.listViewController());
    // The strip shows the category it highlights.
    ASSERT_EQ(editor.filterTableCategory.selectedRow, 1);
    EXPECT_EQ(editor.filterCategoryName(), categoryKey(editor.categoryCellForRow(1).textLabel.text));
    EXPECT_EQ(requests.back(), ScreenRequest::DismissPresented);
}

}  // namespace
}  // namespace ardeno
