// The favourites screen ("Favorite List"): the stored favourite films by display name and number,
// deleted and reordered freely in edit mode and stored when it ends; "Clear List" and "Set to
// Default" ask on a sheet and store at once.
#pragma once

#include "app/ListScreen.h"

namespace ardeno {

class FavListViewController final : public ListScreen {
public:
    // The sheets' tags.
    static constexpr int kClearSheetTag = 0;
    static constexpr int kDefaultSheetTag = 1;

    explicit FavListViewController(UserDefaults& defaults) : ListScreen(defaults) {}

    // Edit button, the stored favourites, title and toolbar.
    void viewDidLoad() override;

    // "Negative Portrait - 03" for CNGP_03.jpg.
    TableCell cellForRowAtIndexPath(int row) const override;
    bool canEditRowAtIndexPath(int) const override { return true; }
    bool canMoveRowAtIndexPath(int) const override { return true; }
    CellEditingStyle editingStyleForRowAtIndexPath(int) const override { return CellEditingStyle::Delete; }
    bool shouldIndentWhileEditingRowAtIndexPath(int) const override { return true; }
    int targetIndexPathForMoveFromRowAtIndexPath(int, int proposed) const override { return proposed; }
    // A delete takes the entry out of the list only; the store follows when edit mode ends.
    void commitEditingStyle(CellEditingStyle style, int row) override;
    void didSelectRowAtIndexPath(int row) override;
    void setEditing(bool editing, bool animated) override;
    void actionSheet(const Alert& sheet, int buttonIndex) override;

    void favSetClear();
    void favSetDefault();
    // Empties the list and stores it.
    void favSetClearAction();
    // The stored default favourites. Without one the list is left empty and the favourites key
    // is removed, so the next launch seeds both lists again.
    void favSetDefaultAction();
};

}  // namespace ardeno
