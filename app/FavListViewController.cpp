/*
 * Loads the stored favourites into listArray_ and lets the screen work on that copy. Row deletions
 * change only the copy until edit mode ends, when setEditing() stores it. The toolbar buttons
 * first present a sheet, and actionSheet() runs the matching action, which stores the list and
 * reloads the table.
 */
#include "app/FavListViewController.h"

#include "app/FilmCatalogue.h"
#include "app/Strings.h"

namespace ardeno {

void FavListViewController::viewDidLoad() {
    navigationItem.rightBarButtonItem = editButtonItem();
    listArray_ = defaults_.stringArrayForKey(kFavoriteKey).value_or(std::vector<std::string>{});
    navigationItem.title = N_("Favorite List");
    toolbar.hidden = false;
    toolbar.tintColor = kListTintColour;
    BarButtonItem clear, setDefault;
    clear.title = N_("Clear List");
    clear.style = BarButtonItem::Style::Bordered;
    clear.action = [this] { favSetClear(); };
    setDefault.title = N_("Set to Default");
    setDefault.style = BarButtonItem::Style::Bordered;
    setDefault.action = [this] { favSetDefault(); };
    toolbar.items = {clear, BarButtonItem::space(), setDefault};
}

// A row outside the list yields an empty entry, not an invalid read.
TableCell FavListViewController::cellForRowAtIndexPath(int row) const {
    TableCell cell;
    cell.textLabel.text = favoriteDisplayText(categoryEntry(listArray_, row));
    cell.highlightable = false;
    return cell;
}

void FavListViewController::commitEditingStyle(CellEditingStyle style, int row) {
    // The range check keeps erase() from getting an iterator outside the list.
    if (style != CellEditingStyle::Delete || row < 0 || row >= numberOfRowsInSection()) return;
    listArray_.erase(listArray_.begin() + row);
    tableView.deletedRows = {IndexPath{0, row}};
}

void FavListViewController::didSelectRowAtIndexPath(int) { tableView.highlightedRow.reset(); }

void FavListViewController::setEditing(bool editing, bool animated) {
    ListScreen::setEditing(editing, animated);
    // Several deletions in one editing session therefore cost one write, and entering edit mode
    // writes nothing.
    if (!editing) storeList(kFavoriteKey);
}

void FavListViewController::actionSheet(const Alert& sheet, int buttonIndex) {
    // Button 0 confirms; another index leaves the list and the store alone.
    if (buttonIndex != 0) return;
    if (sheet.tag == kClearSheetTag) favSetClearAction();
    if (sheet.tag == kDefaultSheetTag) favSetDefaultAction();
}

void FavListViewController::favSetClear() { presentedSheet = makeSheet(kClearSheetTag, "Clear List"); }

void FavListViewController::favSetDefault() {
    presentedSheet = makeSheet(kDefaultSheetTag, "Set to Default");
}

void FavListViewController::favSetClearAction() {
    listArray_.clear();
    storeList(kFavoriteKey);
    reloadData();
}

void FavListViewController::favSetDefaultAction() {
    const auto defaults = defaults_.stringArrayForKey(kFavDefaultKey);
    listArray_ = defaults.value_or(std::vector<std::string>{});
    // An absent default list and a stored empty one both give an empty listArray_, so the second
    // argument passes on which it was.
    storeList(kFavoriteKey, !defaults);
    reloadData();
}

}  // namespace ardeno
