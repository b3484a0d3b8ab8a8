// A table screen over one stored list of texts, the shape both list screens share: the list read
// once at load, the edit button and edit mode, the reorder and delete gestures checked against
// the screen's answers for each row, the toolbar's confirmation sheets, and the store, which
// flushes at once and tells a listener (the editor, whose strips follow every change).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/TableWidgets.h"
#include "app/Widgets.h"
#include "platform/UserDefaults.h"

namespace ardeno {

// Told the key of a stored list right after a screen has written it.
using StoredListChanged = std::function<void(const std::string& key)>;

// The screens' tint: navigation bar and toolbar.
inline constexpr Colour kListTintColour{237 / 255.0, 20 / 255.0, 91 / 255.0, 1};

class ListScreen {
public:
    explicit ListScreen(UserDefaults& defaults) : defaults_(defaults) {}
    virtual ~ListScreen() = default;
    ListScreen(const ListScreen&) = delete;
    ListScreen& operator=(const ListScreen&) = delete;

    virtual void viewDidLoad() = 0;

    // The table's data source and delegate: one section, rows 0-based.
    int numberOfSectionsInTableView() const { return 1; }
    int numberOfRowsInSection(int section = 0) const;
    virtual TableCell cellForRowAtIndexPath(int row) const = 0;
    virtual bool canEditRowAtIndexPath(int row) const = 0;
    virtual bool canMoveRowAtIndexPath(int row) const = 0;
    virtual CellEditingStyle editingStyleForRowAtIndexPath(int row) const = 0;
    virtual bool shouldIndentWhileEditingRowAtIndexPath(int row) const = 0;
    virtual int targetIndexPathForMoveFromRowAtIndexPath(int from, int proposed) const = 0;
    // Takes the entry out at from and puts it back in at to.
    void moveRowAtIndexPath(int from, int to);
    virtual void commitEditingStyle(CellEditingStyle, int) {}
    virtual void didSelectRowAtIndexPath(int row) = 0;
    // Edit mode on or off; the screens store their list when it goes off.
    virtual void setEditing(bool editing, bool animated);
    // Only a sheet's destructive button (index 0) acts; "Cancel" (index 1) closes it.
    virtual void actionSheet(const Alert& sheet, int buttonIndex) = 0;

    // What the table does for a person, checked the way the table checks it:
    // the row's cell with the edit controls it shows now;
    TableCell displayedCell(int row) const;
    // a drag of a row's reorder control toward a row: the screen decides where it lands. The row
    // it ended at, or nullopt when the row shows no reorder control;
    std::optional<int> dragRow(int from, int proposed);
    // a tap on a row's delete control; false when the row shows none;
    bool deleteRow(int row);
    // the edit button ("Edit", "Done" while editing);
    void pressEditButton();
    // a button of the shown sheet, which closes first; false when no sheet shows that button.
    bool pressSheetButton(const std::string& title);

    const std::vector<std::string>& listArray() const { return listArray_; }
    void setStoredListChangedHandler(StoredListChanged handler) { storedListChanged_ = std::move(handler); }

    NavigationItem navigationItem;
    NavigationBar navigationBar;
    Toolbar toolbar;
    TableView tableView;
    std::optional<Alert> presentedSheet;
    // Set when the last store could not be written to disk (the list is kept in memory).
    std::string notice;

protected:
    BarButtonItem editButtonItem();
    // A sheet with a destructive button and "Cancel", whose buttons call actionSheet.
    Alert makeSheet(int tag, const std::string& destructiveTitle);
    void reloadData() { ++tableView.reloads; }
    // Stores listArray_ under key, or removes key when remove is true; flushes and tells the listener.
    void storeList(const std::string& key, bool remove = false);

    UserDefaults& defaults_;
    std::vector<std::string> listArray_;
    StoredListChanged storedListChanged_;
};

}  // namespace ardeno
