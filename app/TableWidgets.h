// Models of the widgets of the list and settings screens: a table of rows in sections with its
// cells and edit controls, and the navigation bar and toolbar around it. The GTK layer draws them;
// tests read them.
#pragma once

#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Widgets.h"

namespace ardeno {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

struct Font {
    std::string name;
    double size = 0;
    bool operator==(const Font&) const = default;
};

enum class CellStyle { Default, Subtitle };
enum class CellAccessory { None, DisclosureIndicator, Checkmark };
enum class CellEditingStyle { None, Delete };
enum class TextAlignment { Natural, Center };

// One row as the table shows it. The edit controls follow the table's edit mode and the
// screen's answers for the row.
struct TableCell {
    std::string reuseIdentifier = "Cell";
    CellStyle style = CellStyle::Default;
    Label textLabel;
    Font font;
    CellAccessory accessoryType = CellAccessory::None;
    bool highlightable = true;  // false: tapping the row shows no highlight
    bool showsReorderControl = false;
    bool showsDeleteControl = false;
    bool indented = false;
};

// A section header or footer.
struct TableHeaderFooter {
    Label textLabel;
    Font font;
    TextAlignment alignment = TextAlignment::Natural;
};

struct TableView : ViewModel {
    bool editing = false;
    std::optional<IndexPath> highlightedRow;
    int reloads = 0;  // each reload re-asks counts and cells
    // The last rows removed by a delete, with their animation (the front end fades them out).
    std::vector<IndexPath> deletedRows;
};

struct BarButtonItem {
    enum class Style { Plain, Bordered, Done };
    std::string title;
    Style style = Style::Plain;
    bool flexibleSpace = false;
    std::function<void()> action;

    static BarButtonItem space() {
        BarButtonItem item;
        item.flexibleSpace = true;
        return item;
    }
    // The action runs from a copy: it may close the screen that holds this item.
    void press() const {
        if (auto run = action) run();
    }
};

struct NavigationItem {
    std::string title;
    std::optional<BarButtonItem> leftBarButtonItem;
    std::optional<BarButtonItem> rightBarButtonItem;
};

struct NavigationBar : ViewModel {
    Colour tintColor = Colour::clear();     // clear: the platform's own
    Colour barTintColor = Colour::clear();  // the bar's background; clear: the platform's own
};

struct Toolbar : ViewModel {
    Colour tintColor = Colour::clear();
    std::vector<BarButtonItem> items;
    // Presses the button with this title; false when there is none.
    bool press(const std::string& title) const {
        for (const auto& item : items)
            if (!item.flexibleSpace && item.title == title) {
                item.press();
                return true;
            }
        return false;
    }
};

}  // namespace ardeno
