/*
 * Turns a list screen's model into GTK rows, buttons and message dialogs, and feeds their events
 * back to that model. Operations go through ListPage::run, which changes the model at once, calls
 * changed_, and leaves the rebuild and any sheet to a zero-delay timeout. ListDialog keeps its
 * pages in a stack: the filter page lives as long as the window, while the favourites page is made
 * on entry and dropped after Back. Closing by button, Escape or window manager ends in pressClose,
 * which closing_ lets act once.
 */
#include "gtk/ListDialog.h"

#include <adwaita.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

namespace ardeno::gtk {

namespace {

std::string cssColour(const Colour& c) {
    char text[64];
    // Adding 0.5 before the cast rounds to the nearest step: red 0.5 gives 128, where the cast
    // alone would give 127.
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(c.red * 255 + 0.5),
                  static_cast<int>(c.green * 255 + 0.5), static_cast<int>(c.blue * 255 + 0.5), c.alpha);
    return text;
}

// The toolbar's tint as a style class, made once per display from the model's colour. The header
// bar keeps the standard style, as every dialog's does.
void installTintStyles(const Toolbar& toolbar) {
    // The flag lasts for the whole process. rebuild calls this each time, so without it the
    // display would collect another provider per rebuild; the first call's tint is the one that
    // stays.
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::string css;
    if (toolbar.tintColor.alpha > 0)
        css += "actionbar.ardeno-list-toolbar button { color: " + cssColour(toolbar.tintColor) + "; }\n";
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ListPage::~ListPage() {
    // Queued work holds raw pointers to this page, so a timeout left connected would run on a
    // destroyed object.
    for (auto& pending : pending_) pending.disconnect();
}

// The second parameter is ignored. Work queued first runs first, which moveRow relies on.
// Connections that have already fired are swept out on each call, so pending_ doesn't grow with
// use.
void ListPage::later(const std::function<void()>& work, unsigned) {
    // A timeout at the default priority, not an idle: a busy editor window would starve idles.
    std::erase_if(pending_, [](const sigc::connection& c) { return !c.connected(); });
    pending_.push_back(Glib::signal_timeout().connect(
        [work] {
            // Returning false after the work makes the timeout run once instead of repeating.
            work();
            return false;
        },
        0));
}

ListPage::ListPage(ListScreen& screen, Gtk::Window& sheetParent, std::function<void()> changed)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      screen_(screen),
      sheetParent_(sheetParent),
      changed_(std::move(changed)) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.add_css_class("boxed-list");
    list_.set_margin(12);
    list_.set_valign(Gtk::Align::START);
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        const int index = row->get_index();
        run([this, index] { screen_.didSelectRowAtIndexPath(index); });
        // Comes after run has changed the model, so the handler can ask what the selection led to;
        // the rows themselves are still the old ones.
        if (onRowActivated) onRowActivated(index);
    });
    scroller->set_child(list_);
    append(*scroller);
    toolbar_.add_css_class("ardeno-list-toolbar");
    append(toolbar_);
    rebuild();
}

void ListPage::run(const std::function<void()>& operation) {
    // changed_ is called while the page still shows its old rows, so a callback has to read the
    // models and not these widgets.
    operation();
    if (changed_) changed_();
    // The row or button whose event is running may be one the rebuild replaces.
    later(
        [this] {
            rebuild();
            showSheet();
        },
        0);
}

void ListPage::moveRow(int from, int proposed) {
    std::optional<int> landed;
    // run calls the operation before it returns, so capturing landed by reference is sound and its
    // value is ready on the next line.
    run([&] { landed = screen_.dragRow(from, proposed); });
    if (!landed) return;
    const int focus = *landed;
    // Queued behind the rebuild that run has just asked for, so focus goes to the new row at the
    // landing place. The other way round, the rebuild would remove the row that had just been
    // focused.
    later(
        [this, focus] {
            if (auto* moved = row(focus)) moved->grab_focus();
        },
        0);
}

void ListPage::showSheet() {
    if (!screen_.presentedSheet) return;
    const Alert& sheet = *screen_.presentedSheet;
    std::string heading;
    // A sheet without a title is headed by its destructive action's title; if several are
    // destructive, the last one wins.
    for (const auto& action : sheet.actions)
        if (action.style == Alert::Action::Style::Destructive) heading = action.title;
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(
        sheetParent_.gobj(), (sheet.title.empty() ? _(heading.c_str()) : _(sheet.title.c_str())),
        sheet.message.empty() ? nullptr : _(sheet.message.c_str())));
    // Cancel first: the desktop's order, with the destructive choice at the end.
    std::vector<const Alert::Action*> order;
    for (const auto& action : sheet.actions)
        if (action.style == Alert::Action::Style::Cancel) order.push_back(&action);
    for (const auto& action : sheet.actions)
        if (action.style != Alert::Action::Style::Cancel) order.push_back(&action);
    for (const Alert::Action* a : order) {
        const Alert::Action& action = *a;
        // The response id is the untranslated title, which the handler below hands back to the
        // model; the label alone is translated, so matching doesn't depend on the language.
        adw_message_dialog_add_response(dialog, action.title.c_str(), _(action.title.c_str()));
        if (action.style == Alert::Action::Style::Destructive)
            adw_message_dialog_set_response_appearance(dialog, action.title.c_str(),
                                                       ADW_RESPONSE_DESTRUCTIVE);
        if (action.style == Alert::Action::Style::Cancel) {
            // Enter picks Cancel, and so does closing the dialog or pressing Escape: the model
            // hears the Cancel title as if its button had been pressed.
            adw_message_dialog_set_default_response(dialog, action.title.c_str());
            adw_message_dialog_set_close_response(dialog, action.title.c_str());
        }
    }
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer page) {
                         // The lambda must capture nothing to convert to a C callback, so the page
                         // travels as user data. Going through run means that a further sheet set
                         // by this press is shown in turn.
                         auto* self = static_cast<ListPage*>(page);
                         const std::string title = response;
                         self->run([self, title] { self->screen_.pressSheetButton(title); });
                     }),
                     this);
    gtk_window_present(GTK_WINDOW(dialog));
}

Gtk::Widget* ListPage::makeRow(int index) {
    // The handlers below capture the index by value. It is right only until rows are added,
    // removed or moved, which is why an operation is followed by building the rows anew.
    const TableCell cell = screen_.displayedCell(index);
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_activatable(cell.highlightable);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    box->set_margin_start(cell.indented ? 6 : 12);
    box->set_margin_end(12);
    box->set_margin_top(10);
    box->set_margin_bottom(10);
    if (cell.showsDeleteControl) {
        auto* remove = Gtk::make_managed<Gtk::Button>();
        remove->set_icon_name("list-remove-symbolic");
        remove->add_css_class("circular");
        remove->add_css_class("destructive-action");
        remove->set_valign(Gtk::Align::CENTER);
        remove->set_tooltip_text(_("Delete"));
        remove->signal_clicked().connect([this, index] { run([this, index] { screen_.deleteRow(index); }); });
        box->append(*remove);
    }
    auto* label = Gtk::make_managed<Gtk::Label>(cell.textLabel.text);
    label->set_xalign(0);
    label->set_hexpand(true);
    box->append(*label);
    if (cell.accessoryType == CellAccessory::DisclosureIndicator) {
        auto* disclosure = Gtk::make_managed<Gtk::Image>();
        disclosure->set_from_icon_name("go-next-symbolic");
        box->append(*disclosure);
    }
    if (cell.showsReorderControl) {
        auto* handle = Gtk::make_managed<Gtk::Image>();
        handle->set_from_icon_name("list-drag-handle-symbolic");
        handle->set_tooltip_text(_("Drag to move, or Alt+Up and Alt+Down"));
        auto drag = Gtk::DragSource::create();
        drag->set_actions(Gdk::DragAction::MOVE);
        drag->signal_prepare().connect(
            [index](double, double) {
                // The drag carries the row's index as a plain int, the same type the drop target
                // asks for; the two must change together.
                Glib::Value<int> value;
                value.init(Glib::Value<int>::value_type());
                value.set(index);
                return Gdk::ContentProvider::create(value);
            },
            false);
        handle->add_controller(drag);
        box->append(*handle);
    }
    row->set_child(*box);

    if (screen_.tableView.editing) {
        auto drop = Gtk::DropTarget::create(G_TYPE_INT, Gdk::DragAction::MOVE);
        drop->signal_drop().connect(
            [this, index](const Glib::ValueBase& value, double, double) {
                // The dragged index comes first and this row's index second: dropping row 3 on row
                // 1 calls moveRow(3, 1).
                moveRow(g_value_get_int(value.gobj()), index);
                return true;
            },
            false);
        row->add_controller(drop);
    }
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this, index, cell](guint key, guint, Gdk::ModifierType state) {
            // Masked before comparing, because state can also hold other modifiers or pressed
            // mouse buttons.
            const bool alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK;
            if (alt && cell.showsReorderControl && (key == GDK_KEY_Up || key == GDK_KEY_Down)) {
                // The neighbour isn't clipped to the list: Alt+Up on row 0 proposes -1, and
                // dragRow decides. When it gives no landing place, the focus step is skipped.
                moveRow(index, key == GDK_KEY_Up ? index - 1 : index + 1);
                return true;
            }
            if (cell.showsDeleteControl && (key == GDK_KEY_Delete || key == GDK_KEY_BackSpace)) {
                run([this, index] { screen_.deleteRow(index); });
                return true;
            }
            // Unhandled keys go on, so plain arrows still move between rows and Escape reaches the
            // window's controller.
            return false;
        },
        false);
    row->add_controller(keys);
    return row;
}

void ListPage::rebuild() {
    installTintStyles(screen_.toolbar);
    while (auto* old = list_.get_row_at_index(0)) list_.remove(*old);
    for (int index = 0; index < screen_.numberOfRowsInSection(); ++index) list_.append(*makeRow(index));

    // The bar's own buttons are remembered here so that they can be taken out again. The list is
    // cleared straight after, since removal may destroy these managed widgets.
    for (auto* widget : toolbarWidgets_) toolbar_.remove(*widget);
    toolbarWidgets_.clear();
    toolbar_.set_visible(!screen_.toolbar.hidden);
    bool afterSpace = false;
    for (const auto& item : screen_.toolbar.items) {
        if (item.flexibleSpace) {
            afterSpace = true;
            continue;
        }
        auto* button = Gtk::make_managed<Gtk::Button>(_(item.title.c_str()));
        // The model's untranslated title is copied into the handler, because press looks the item
        // up by it and the item itself may change before the click.
        const std::string title = item.title;
        button->signal_clicked().connect(
            [this, title] { run([this, title] { screen_.toolbar.press(title); }); });
        // The space is no widget, just a switch of sides: A, space, B puts A at the start and B at
        // the end.
        if (afterSpace)
            toolbar_.pack_end(*button);
        else
            toolbar_.pack_start(*button);
        toolbarWidgets_.push_back(button);
    }
}

// ---------------------------------------------------------------------------------------------

ListDialog::ListDialog(Gtk::Window& parent, std::shared_ptr<ListViewController> controller,
                       std::function<void()> changed)
    : controller_(std::move(controller)), changed_(std::move(changed)) {
    set_transient_for(parent);
    set_modal(true);
    set_default_size(420, 560);
    set_titlebar(header_);
    // Escape is Back on the favourites page and Close on the filter list.
    auto escape = Gtk::EventControllerKey::create();
    escape->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            if (showingFavourites())
                goBack();
            else
                close();
            return true;
        },
        false);
    add_controller(escape);
    header_.set_title_widget(title_);
    title_.add_css_class("title");
    header_.pack_start(leadingButton_);
    header_.pack_end(editButton_);
    header_.set_show_title_buttons(false);  // Close is the screen's own button
    leadingButton_.signal_clicked().connect([this] {
        if (showingFavourites())
            goBack();
        else
            pressClose();
    });
    editButton_.signal_clicked().connect([this] {
        currentPage().run([this] { currentPage().screen().pressEditButton(); });
        // Queued after the page's rebuild, to pick up a button title the press may have changed.
        // filterPage_ does the waiting because it outlives the favourites page.
        filterPage_->later([this] { refreshHeader(); }, 0);
    });
    signal_close_request().connect(
        [this] {
            // The model is told before the window hides. Returning true keeps GTK from destroying
            // a window that its presenter still owns.
            pressClose();
            set_visible(false);
            return true;  // whoever presented the window deletes it
        },
        false);

    // The page keeps a reference to the controller's screen, so controller_ is declared before the
    // pages and is destroyed after them.
    filterPage_ = std::make_unique<ListPage>(*controller_, *this, changed_);
    filterPage_->onRowActivated = [this](int) {
        // The controller decides whether a row leads on: the favourites open when it holds their
        // screen after the selection, whichever row was activated.
        if (controller_->favListViewController()) showFavourites();
    };
    stack_.add(*filterPage_, "filters");
    stack_.set_transition_type(Gtk::StackTransitionType::SLIDE_LEFT_RIGHT);
    set_child(stack_);
    refreshHeader();
}

ListDialog::~ListDialog() = default;

ListPage& ListDialog::currentPage() { return showingFavourites() && favPage_ ? *favPage_ : *filterPage_; }

void ListDialog::showFavourites() {
    // An earlier favourites page can still be here if Back was pressed and its queued removal
    // hasn't run. It goes first, as names in a stack must be unique.
    if (favPage_) stack_.remove(*favPage_);
    favPage_ = std::make_unique<ListPage>(*controller_->favListViewController(), *this, changed_);
    stack_.add(*favPage_, "favourites");
    stack_.set_visible_child("favourites");
    refreshHeader();
}

void ListDialog::goBack() {
    stack_.set_visible_child("filters");
    // Back may come from a key press inside the favourites page, so that page is dropped after the
    // event. The filter page holds the timeout, since the favourites page would disconnect its own
    // on destruction.
    filterPage_->later(
        [this] {
            // If the favourites were opened again in the meantime, this check fails and the new
            // page stays. Otherwise the page goes before the pop, because it refers to the screen
            // the controller may then release.
            if (favPage_ && !showingFavourites()) {
                stack_.remove(*favPage_);
                favPage_.reset();
                controller_->popViewController();
            }
        },
        0);
    refreshHeader();
}

void ListDialog::refreshHeader() {
    ListScreen& screen = currentPage().screen();
    title_.set_text(_(screen.navigationItem.title.c_str()));
    set_title(title_.get_text());
    // Setting an icon or a label replaces the button's content, so one button can serve as both
    // Back and Close.
    if (showingFavourites()) {
        leadingButton_.set_icon_name("go-previous-symbolic");
        leadingButton_.set_tooltip_text(_("Back"));
    } else {
        const auto& close = controller_->navigationItem.leftBarButtonItem;
        leadingButton_.set_label(_(close ? close->title.c_str() : "Close"));
    }
    const auto& edit = screen.navigationItem.rightBarButtonItem;
    editButton_.set_label(_(edit ? edit->title.c_str() : "Edit"));
}

void ListDialog::pressClose() {
    if (closing_) return;
    // Set before the press, because the editor may answer by closing the window, and its close
    // request would come back here. Hiding is left to that request's handler.
    closing_ = true;
    // The Close button tells the editor, which lets go of the screen; our reference keeps it
    // alive until the window goes.
    if (controller_->navigationItem.leftBarButtonItem) controller_->navigationItem.leftBarButtonItem->press();
    if (changed_) changed_();
}

}  // namespace ardeno::gtk
