// The state of a screen's widgets, kept by its controller. The GTK layer builds real widgets from
// these and calls the controller's operations from their events; tests drive the controller the
// way a person would and look at these models.
//
// Threads: the main thread owns every model. Long work (apply, bake, render, Mood) runs on a worker
// with edit-session operations and posts its result to the main queue; only there do models change,
// and a debug build stops the program when an observer is told of a change on another thread.
// Models tell their observers when they change, so a view binds without polling.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Drawing.h"

namespace ardeno {

// Stops a debug build when called off the main thread (see above); nothing in a release build.
void assertMainThread(const char* what);

// Something views observe. Copying a model copies its state, never its observers.
class Observable {
public:
    using Observer = std::function<void()>;
    Observable() = default;
    Observable(const Observable&) {}
    Observable& operator=(const Observable&) { return *this; }

    // Returns a token for removeObserver.
    int addObserver(Observer observer) {
        observers_[++lastToken_] = std::move(observer);
        return lastToken_;
    }
    void removeObserver(int token) { observers_.erase(token); }
    // Tells every observer that the model changed; main thread only.
    void notifyObservers() const {
        assertMainThread("a model changed");
        // A copy, so an observer may remove itself.
        const auto observers = observers_;
        for (const auto& [token, observer] : observers) observer();
    }

private:
    std::map<int, Observer> observers_;
    int lastToken_ = 0;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct ViewModel : Observable {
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
    void setValue(double v) {
        value = v < minimumValue ? minimumValue : (v > maximumValue ? maximumValue : v);
    }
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

// A message for the user: an error (something failed and nothing was changed as if it had worked),
// a warning (it worked, but the user should know something), or plain information ("Saved").
struct Notice {
    enum class Kind { Error, Warning, Information };
    Kind kind = Kind::Error;
    std::string text;
    bool operator==(const Notice&) const = default;
};

// The notices a screen shows (a toast or banner each), oldest first. The front end removes one when
// the user has seen it.
struct NoticeBoard : ViewModel {
    std::vector<Notice> notices;
    void post(Notice notice) {
        notices.push_back(std::move(notice));
        notifyObservers();
    }
    void dismiss(std::size_t index) {
        if (index < notices.size()) notices.erase(notices.begin() + static_cast<std::ptrdiff_t>(index));
        notifyObservers();
    }
};

}  // namespace ardeno
