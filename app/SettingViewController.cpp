/*
 * Presents two stored settings as a two-section list and writes a new choice back when a row is
 * tapped. A section number selects both its lines, through rowTitles, and its stored key, through
 * keyForSection, so these two must stay in step. Cells read the defaults each time they are asked
 * for, and a tap stores the row, flushes and raises the table's reload count. The constructor lays
 * out the phone screen, and viewDidLoad then adjusts that layout for tablets.
 */
#include "app/SettingViewController.h"

#include "app/FilmCatalogue.h"
#include "app/Strings.h"

namespace ardeno {

namespace {

constexpr double kTabletListShift = 44;
const Font kRowFont{"HelveticaNeue-Light", 16};
const Font kHeaderFont{"HelveticaNeue-Light", 14};

// The rows of each section, row 0 first. The launch choices are string-table keys; the sizes are
// shown as they are.
const std::vector<std::string>& rowTitles(int section) {
    // The position in the list is the stored value: "Camera" is saved as 2. Reordering or
    // inserting lines would change the meaning of numbers already stored.
    static const std::vector<std::string> launch{N_("Default Screen"), N_("Photo Library"), N_("Camera")};
    static const std::vector<std::string> mood{"2048 \u00d7 2048", "4096 \u00d7 4096"};
    static const std::vector<std::string> none;
    return section == 0 ? launch : section == 1 ? mood : none;
}

}  // namespace

SettingViewController::SettingViewController(UserDefaults& defaults, DeviceProfile device)
    : defaults_(defaults), device_(std::move(device)) {
    // The screen as designed for the shorter phones: title bar, close button at its right end,
    // the list below it.
    const double width = device_.screenBounds().width;
    const double height = device_.screenBounds().height;
    labelTop.frame = {0, 0, width, 64};
    labelTop.text = N_("Settings");
    // At a width of 320 the button spans 266 to 310, leaving 10 points at the right edge.
    buttonClose.frame = {width - 54, 20, 44, 44};
    settingTable.frame = {0, 64, width, height - 64};
    // Lies over the last 20 points of the list, which reaches the bottom of the screen.
    labelBottom.frame = {0, height - 20, width, 20};
}

void SettingViewController::viewDidLoad() {
    if (device_.isTablet()) {
        labelTop.hidden = true;
        buttonClose.hidden = true;
        // Moves the list's top from 64 to 20 and keeps its height. The shift is relative, so a
        // second call would move the list again.
        settingTable.frame.y -= kTabletListShift;
    }
}

int SettingViewController::numberOfRowsInSection(int section) const {
    return static_cast<int>(rowTitles(section).size());
}

std::string SettingViewController::titleForHeaderInSection(int section) const {
    switch (section) {
        case 0:
            return N_("Launch by Default");
        case 1:
            return N_("Maximum Resolution for Mood Filter");
        default:
            return {};
    }
}

TableHeaderFooter SettingViewController::willDisplayHeaderView(int section) const {
    TableHeaderFooter header;
    header.textLabel.text = titleForHeaderInSection(section);
    header.font = kHeaderFont;
    return header;
}

TableHeaderFooter SettingViewController::willDisplayFooterView(int) const {
    TableHeaderFooter footer;
    footer.alignment = TextAlignment::Center;
    return footer;
}

std::string SettingViewController::keyForSection(int section) {
    switch (section) {
        case 0:
            return kLaunchbyDefaultKey;
        case 1:
            return kResizeMoodMaxSizeKey;
        default:
            return {};
    }
}

TableCell SettingViewController::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    TableCell cell;
    cell.style = CellStyle::Subtitle;
    cell.font = kRowFont;
    const auto& titles = rowTitles(indexPath.section);
    // Must come before the cast, which would turn a negative row into a huge index. An unknown
    // section has no titles and also leaves here, with a styled but blank cell, before any key is
    // looked up.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(titles.size())) return cell;
    cell.textLabel.text = titles[static_cast<std::size_t>(indexPath.row)];
    // An absent or out-of-range number matches no row, so nothing is checked.
    const auto stored = defaults_.integerForKey(keyForSection(indexPath.section));
    cell.accessoryType = stored == indexPath.row ? CellAccessory::Checkmark : CellAccessory::None;
    return cell;
}

void SettingViewController::didSelectRowAtIndexPath(const IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) return;
    // The number is set before the flush and is not taken back when the flush fails, so the list
    // is reloaded either way.
    defaults_.setInteger(indexPath.row, keyForSection(indexPath.section));
    const auto written = defaults_.synchronize();
    // A successful write also clears the message of an earlier failure.
    notice = written ? std::string() : "Couldn't save the setting: " + written.error();
    ++settingTable.reloads;
}

void SettingViewController::dismissView() {
    // From a copy: whoever presented the screen may let go of it here.
    if (auto dismiss = dismissHandler_) dismiss();
}

}  // namespace ardeno
