#include "app/ListViewController.h"

#include "app/FilmCatalogue.h"
#include "app/Strings.h"

namespace ardeno {

namespace {
constexpr int kDefaultSheetTag = 0;
}

void ListViewController::viewDidLoad() {
    navigationItem.rightBarButtonItem = editButtonItem();
    // Launch always stores a list; a store that lost it reads as the seeded one, as the editor does.
    listArray_ = defaults_.stringArrayForKey(kFilterListKey).value_or(defaultFilterList());
    navigationItem.title = N_("Filter List");
    navigationBar.tintColor = kListTintColour;
    navigationBar.barTintColor = kListTintColour;
    toolbar.hidden = false;
    toolbar.tintColor = kListTintColour;
    BarButtonItem setDefault;
    setDefault.title = N_("Set to Default");
    setDefault.style = BarButtonItem::Style::Bordered;
    setDefault.action = [this] { filterSetDefault(); };
    toolbar.items = {BarButtonItem::space(), setDefault};
}

TableCell ListViewController::cellForRowAtIndexPath(int row) const {
    TableCell cell;
    cell.textLabel.text = categoryEntry(listArray_, row);
    cell.accessoryType = row == 1 ? CellAccessory::DisclosureIndicator : CellAccessory::None;
    cell.highlightable = row == 1;
    return cell;
}

int ListViewController::targetIndexPathForMoveFromRowAtIndexPath(int, int proposed) const {
    return proposed >= 2 ? proposed : 2;
}

void ListViewController::didSelectRowAtIndexPath(int row) {
    tableView.highlightedRow.reset();
    if (row != 1) return;
    favList_ = std::make_shared<FavListViewController>(defaults_);
    favList_->setStoredListChangedHandler(storedListChanged_);
    favList_->viewDidLoad();
    if (pushHandler_) pushHandler_(favList_);
}

void ListViewController::setEditing(bool editing, bool animated) {
    ListScreen::setEditing(editing, animated);
    if (!editing) storeList(kFilterListKey);
}

void ListViewController::actionSheet(const Alert& sheet, int buttonIndex) {
    if (sheet.tag == kDefaultSheetTag && buttonIndex == 0) filterSetDefaultAction();
}

void ListViewController::filterSetDefault() {
    presentedSheet = makeSheet(kDefaultSheetTag, "Set to Default");
}

void ListViewController::filterSetDefaultAction() {
    // The default list is stored with the list itself; a store that lost it gets the seeded list,
    // which is what launch would store.
    listArray_ = defaults_.stringArrayForKey(kFilterDefaultKey).value_or(defaultFilterList());
    storeList(kFilterListKey);
    reloadData();
}

}  // namespace ardeno
