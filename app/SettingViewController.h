// The settings screen: what the editor does at launch ("LaunchbyDefault") and the working size of
// the full-resolution Mood ("ResizeMoodMaxSize"). Each stored number is the row index of its
// section's chosen line; a choice is stored and flushed at once and the checkmark moves. A stored
// number outside its section's rows shows no checkmark.
#pragma once

#include <functional>
#include <string>

#include "app/DeviceProfile.h"
#include "app/TableWidgets.h"
#include "app/Widgets.h"
#include "platform/UserDefaults.h"

namespace ardeno {

class SettingViewController {
public:
    SettingViewController(UserDefaults& defaults, DeviceProfile device);
    SettingViewController(const SettingViewController&) = delete;
    SettingViewController& operator=(const SettingViewController&) = delete;

    // Lays the screen out for the device: tablets (shown in a popover) drop the title and the
    // close button.
    void viewDidLoad();

    // The list: section 0 the launch screen (3 rows), section 1 the Mood size (2 rows).
    int numberOfSectionsInTableView() const { return 2; }
    int numberOfRowsInSection(int section) const;
    std::string titleForHeaderInSection(int section) const;
    TableHeaderFooter willDisplayHeaderView(int section) const;
    TableHeaderFooter willDisplayFooterView(int section) const;
    // Reads the section's stored number each time: the row equal to it carries the checkmark.
    TableCell cellForRowAtIndexPath(const IndexPath& indexPath) const;
    // Stores the row as the section's number, flushes, and reloads the list. The screen stays.
    void didSelectRowAtIndexPath(const IndexPath& indexPath);

    // The close button.
    void dismissView();
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    // The stored key of a section, empty for a section the list does not have.
    static std::string keyForSection(int section);

    Label labelTop, labelBottom;
    Button buttonClose;
    TableView settingTable;
    // Set when the last choice could not be written to disk (it still holds for this run).
    std::string notice;

private:
    UserDefaults& defaults_;
    DeviceProfile device_;
    std::function<void()> dismissHandler_;
};

}  // namespace ardeno
