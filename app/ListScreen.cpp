/*
 * Runs the table behaviour that list screens have in common: edit mode, drags, deletes,
 * confirmation sheets and storing. A gesture is first checked against displayedCell, which
 * combines edit mode with the screen's virtual answers, and then changes listArray_ or calls the
 * screen's override. Nothing is written until a screen calls storeList.
 */
#include "app/ListScreen.h"

#include <algorithm>

#include "app/Strings.h"

namespace ardeno {

int ListScreen::numberOfRowsInSection(int section) const {
    return section == 0 ? static_cast<int>(listArray_.size()) : 0;
}

void ListScreen::moveRowAtIndexPath(int from, int to) {
    const int count = static_cast<int>(listArray_.size());
    if (from < 0 || from >= count || to < 0 || to >= count) return;
    // The destination counts rows after the removal: moving row 0 to 2 in A B C D gives B C A D.
    // The entry is moved out first because erase destroys its slot.
    std::string entry = std::move(listArray_[static_cast<std::size_t>(from)]);
    listArray_.erase(listArray_.begin() + from);
    listArray_.insert(listArray_.begin() + to, std::move(entry));
}

void ListScreen::setEditing(bool editing, bool) {
    // The flag must be set before the button is rebuilt, since editButtonItem picks its title and
    // style from it.
    tableView.editing = editing;
    navigationItem.rightBarButtonItem = editButtonItem();
}

TableCell ListScreen::displayedCell(int row) const {
    TableCell cell = cellForRowAtIndexPath(row);
    if (tableView.editing && canEditRowAtIndexPath(row)) {
        cell.showsReorderControl = canMoveRowAtIndexPath(row);
        cell.showsDeleteControl = editingStyleForRowAtIndexPath(row) == CellEditingStyle::Delete;
        cell.indented = shouldIndentWhileEditingRowAtIndexPath(row);
    }
    return cell;
}

std::optional<int> ListScreen::dragRow(int from, int proposed) {
    const int count = numberOfRowsInSection();
    if (from < 0 || from >= count || !displayedCell(from).showsReorderControl) return std::nullopt;
    // A drag cannot leave the table, and the screen may send the row elsewhere.
    const int to = std::clamp(
        targetIndexPathForMoveFromRowAtIndexPath(from, std::clamp(proposed, 0, count - 1)), 0, count - 1);
    if (to != from) moveRowAtIndexPath(from, to);
    return to;
}

bool ListScreen::deleteRow(int row) {
    if (row < 0 || row >= numberOfRowsInSection() || !displayedCell(row).showsDeleteControl) return false;
    commitEditingStyle(CellEditingStyle::Delete, row);
    return true;
}

void ListScreen::pressEditButton() { setEditing(!tableView.editing, true); }

bool ListScreen::pressSheetButton(const std::string& title) {
    if (!presentedSheet) return false;
    // The sheet is taken out before its handler runs, so the handler can present another sheet
    // without this reset wiping it. A title that matches no button still closes the sheet.
    const Alert sheet = std::move(*presentedSheet);
    presentedSheet.reset();
    return sheet.press(title);
}

BarButtonItem ListScreen::editButtonItem() {
    BarButtonItem item;
    item.title = tableView.editing ? N_("Done") : N_("Edit");
    item.style = tableView.editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Bordered;
    item.action = [this] { pressEditButton(); };
    return item;
}

Alert ListScreen::makeSheet(int tag, const std::string& destructiveTitle) {
    Alert sheet;
    sheet.tag = tag;
    const std::pair<const char*, Alert::Action::Style> buttons[] = {
        {destructiveTitle.c_str(), Alert::Action::Style::Destructive},
        {N_("Cancel"), Alert::Action::Style::Cancel},
    };
    for (int index = 0; index < 2; ++index) {
        Alert::Action action;
        action.title = buttons[index].first;
        action.style = buttons[index].second;
        action.handler = [this, tag, index] {
            // The handler passes on a new Alert with just the tag filled in, so actionSheet can
            // tell sheets apart by tag but cannot read their buttons.
            Alert pressed;
            pressed.tag = tag;
            actionSheet(pressed, index);
        };
        sheet.actions.push_back(std::move(action));
    }
    return sheet;
}

void ListScreen::storeList(const std::string& key, bool remove) {
    if (remove)
        defaults_.removeObjectForKey(key);
    else
        defaults_.setStringArray(listArray_, key);
    const auto written = defaults_.synchronize();
    notice = written ? std::string() : "Couldn't save the list: " + written.error();
    // The listener is told even when the flush failed, because the value in memory has changed;
    // notice is already set by then.
    if (storedListChanged_) storedListChanged_(key);
}

}  // namespace ardeno
