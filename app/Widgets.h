// The state of a screen's widgets, kept by its controller. The GTK layer builds real widgets from
// these and calls the controller's operations from their events; tests drive the controller the
// way a person would and look at these models.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Drawing.h"

namespace ardeno {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct ViewModel {
    bool hidden = false;
    double alpha = 1;
    Rect frame;
    Colour backgroundColor = Colour::clear();
};

struct Button : ViewModel {
    bool enabled = true;
    bool selected = false;
    std::string title;
};

struct Label : ViewModel {
    std::string text;
};

struct Slider : ViewModel {
    double minimumValue = 0;
    double maximumValue = 1;
    double value = 0;
    void setValue(double v) { value = v < minimumValue ? minimumValue : (v > maximumValue ? maximumValue : v); }
};

// A horizontal strip or a list: its rows, the selected row and where it is scrolled to.
struct Strip : ViewModel {
    int rows = 0;
    std::optional<int> selectedRow;
    int scrolledToRow = 0;
    int reloads = 0;  // each reload re-asks rows and cells
};

// A shown-or-not panel (a tab's contents, a sheet, a presented screen).
struct Panel : ViewModel {
    bool shown() const { return !hidden; }
};

// An alert or action sheet: a message and buttons; pressing a button runs its action.
struct Alert {
    int tag = 0;
    std::string title;
    std::string message;
    struct Action {
        enum class Style { Default, Cancel, Destructive };
        std::string title;
        std::function<void()> handler;
        Style style = Style::Default;
    };
    std::vector<Action> actions;
    // Presses the button with this title; false when there is none.
    bool press(const std::string& buttonTitle) const {
        for (const auto& a : actions)
            if (a.title == buttonTitle) {
                if (a.handler) a.handler();
                return true;
            }
        return false;
    }
};

}  // namespace ardeno
