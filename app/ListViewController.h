// The filter list screen ("Filter List"): the stored category list, whose first two entries keep
// their places while the others can be reordered, stored when edit mode ends; "Set to Default"
// restores the stored default list; the second row leads to the favourites screen.
#pragma once

#include <functional>
#include <memory>

#include "app/FavListViewController.h"
#include "app/ListScreen.h"

namespace ardeno {

class ListViewController final : public ListScreen {
public:
    explicit ListViewController(UserDefaults& defaults) : ListScreen(defaults) {}

    // Edit button, the stored list, title and toolbar.
    void viewDidLoad() override;

    TableCell cellForRowAtIndexPath(int row) const override;
    // Rows 0 and 1 cannot be edited or moved; nothing can be deleted.
    bool canEditRowAtIndexPath(int row) const override { return row >= 2; }
    bool canMoveRowAtIndexPath(int row) const override { return row >= 2; }
    CellEditingStyle editingStyleForRowAtIndexPath(int) const override { return CellEditingStyle::None; }
    bool shouldIndentWhileEditingRowAtIndexPath(int) const override { return false; }
    // The proposed row from row 2 on; anything above lands on row 2.
    int targetIndexPathForMoveFromRowAtIndexPath(int from, int proposed) const override;
    // Row 1 pushes a new favourites screen; the others do nothing.
    void didSelectRowAtIndexPath(int row) override;
    void setEditing(bool editing, bool animated) override;
    void actionSheet(const Alert& sheet, int buttonIndex) override;

    // The toolbar's "Set to Default": a sheet, whose destructive button restores the default list.
    void filterSetDefault();
    void filterSetDefaultAction();

    // The favourites screen the second row pushed, loaded and wired to the same listener; empty
    // until then and after the back button pops it.
    const std::shared_ptr<FavListViewController>& favListViewController() const { return favList_; }
    void setPushHandler(std::function<void(const std::shared_ptr<FavListViewController>&)> handler) {
        pushHandler_ = std::move(handler);
    }
    void popViewController() { favList_.reset(); }

private:
    std::shared_ptr<FavListViewController> favList_;
    std::function<void(const std::shared_ptr<FavListViewController>&)> pushHandler_;
};

}  // namespace ardeno
