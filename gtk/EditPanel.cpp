/*
 * Shows the edit tools as a grid of buttons and the open tool as a second page of a stack, both
 * driven by the editor's EditToolPanel. Clicks go through act, which drops them while the host is
 * busy, and the model's changed signal brings the result back through refresh. The slider reports
 * every movement, but asks for the action only on release or after a keyboard step. The light
 * leaks' button takes a detour: the alert it leads to is held in leakSheet_ while a popover offers
 * the two sets.
 */
#include "gtk/EditPanel.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/root.h>
#include <gtkmm/shortcutcontroller.h>

#include "app/EditToolPanel.h"
#include "app/EditTools.h"
#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "gtk/Text.h"
#include "platform/Resources.h"

namespace ardeno::gtk {

namespace {

// The tool buttons in the panel's order, with the tool each opens (the light leaks' button asks
// for a set first, so it names none).
struct ToolEntry {
    // A pointer to member, so the entry can be a compile-time constant and is applied to the live
    // EditToolPanel when needed.
    Button EditToolPanel::*model;
    // Zero stands for no single tool; relabelTools and refresh handle that entry apart.
    int code;
};
// The grid is filled in this order, with hidden tools passed over.
constexpr ToolEntry kToolEntries[] = {
    {&EditToolPanel::editButtonExposure, EditCode::Exposure},
    {&EditToolPanel::editButtonBrightness, EditCode::Brightness},
    {&EditToolPanel::editButtonContrast, EditCode::Contrast},
    {&EditToolPanel::editButtonSaturation, EditCode::Saturation},
    {&EditToolPanel::editButtonVignette, EditCode::Vignette},
    {&EditToolPanel::editButtonGrain, EditCode::Grain},
    {&EditToolPanel::editButtonRotateFlip, EditCode::RotateFlip},
    {&EditToolPanel::editButtonCrop, EditCode::Crop},
    {&EditToolPanel::editButtonSharpen, EditCode::Sharpen},
    {&EditToolPanel::editButtonTemperature, EditCode::Temperature},
    {&EditToolPanel::editButtonHighlights, EditCode::Highlights},
    {&EditToolPanel::editButtonShadows, EditCode::Shadows},
    {&EditToolPanel::editButtonLeak, 0},
    {&EditToolPanel::editButtonLeak2, EditCode::Frames},
    {&EditToolPanel::editButtonDustScratch, EditCode::DustScratch},
};

constexpr int kThumbnailSide = 56;

// The slider's keyboard step: one unit of what its label shows.
double stepFor(const EditToolSpec* tool) {
    // With no tool open the slider still needs a step, so it gets the finest one.
    if (!tool) return 0.01;
    switch (tool->label) {
        case EditLabelRule::Kelvin:
        case EditLabelRule::None:
            return 1;
        case EditLabelRule::GrainPercent:
            return 0.1;
        case EditLabelRule::SignedPercent:
            break;
    }
    return 0.01;
}

// A resource that isn't found clears the picture, so an earlier image never stays under the wrong
// name.
void showResource(Gtk::Picture& picture, const ResourceName& name) {
    if (auto path = resourcePath(name.name, name.type))
        picture.set_filename(path->string());
    else
        picture.set_paintable({});
}

// The button shows only an icon, so the same text serves as tooltip and as the name read out by
// assistive technology.
Gtk::Button& iconButton(Gtk::Button& button, const char* icon, const Glib::ustring& label) {
    button.set_icon_name(icon);
    button.set_tooltip_text(label);
    setAccessibleLabel(button, label);
    return button;
}

}  // namespace

EditPanel::EditPanel(EditorHost& host) : Gtk::Box(Gtk::Orientation::VERTICAL, 0), host_(host) {
    add_css_class("edit-panel");
    set_margin(6);

    // The tool buttons, in a grid that scrolls when the room is short.
    const bool tablet = host_.editor().device().isTablet();
    for (const ToolEntry& entry : kToolEntries) {
        auto tool = std::make_unique<Tool>();
        tool->model = entry.model;
        tool->code = entry.code;
        tool->button.set_hexpand(true);
        tool->button.add_css_class("edit-tool");
        // The click handler keeps this pointer. It stays good while tools_ grows, because the
        // vector moves the unique_ptr and not the Tool behind it.
        Tool* raw = tool.get();
        tool->button.signal_clicked().connect(
            [this, raw] { act([raw](EditToolPanel& e) { e.editOpen(e.*(raw->model)); }); });
        tools_.push_back(std::move(tool));
    }
    relabelTools();
    toolsGrid_.set_row_spacing(4);
    toolsGrid_.set_column_spacing(4);
    toolsGrid_.set_column_homogeneous(true);
    toolsGrid_.set_valign(Gtk::Align::START);
    toolsScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    toolsScroll_.set_propagate_natural_height(true);
    toolsScroll_.set_child(toolsGrid_);
    layOutTools();

    // The tool's panel: name, value, cancel and confirm; the slider; the tool's extra controls.
    iconButton(cancel_, "window-close-symbolic", _("Cancel"));
    iconButton(confirm_, "object-select-symbolic", _("Apply the tool"));
    confirm_.add_css_class("suggested-action");
    cancel_.signal_clicked().connect([this] { act([](EditToolPanel& e) { e.editClose(); }); });
    confirm_.signal_clicked().connect([this] { act([](EditToolPanel& e) { e.editSave(); }); });
    name_.add_css_class("heading");
    name_.set_hexpand(true);
    name_.set_xalign(0);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    value_.add_css_class("numeric");
    header_.append(cancel_);
    header_.append(name_);
    header_.append(value_);
    header_.append(confirm_);
    toolBox_.append(header_);

    // A starting range only; refresh puts in the open tool's limits and step. It is set before the
    // value handler is connected, so it reports no movement.
    slider_.set_adjustment(Gtk::Adjustment::create(0, -0.5, 0.5, 0.01, 0.1, 0));
    slider_.set_draw_value(false);
    slider_.set_hexpand(true);
    setAccessibleLabel(slider_, _("Tool value"));
    // Press and release are the slider's touch-down and touch-up: watched, not taken, so the
    // scale's own gestures still move it.
    auto legacy = Gtk::EventControllerLegacy::create();
    legacy->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    legacy->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            const auto type = event->get_event_type();
            if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN) {
                // A press made while busy isn't recorded, so its release asks for no action
                // either.
                if (!host_.busy()) pressed_ = true;
            } else if (type == Gdk::Event::Type::BUTTON_RELEASE || type == Gdk::Event::Type::TOUCH_END ||
                       type == Gdk::Event::Type::TOUCH_CANCEL) {
                if (pressed_) {
                    // Cleared before the action, so that a refresh the action sets off already
                    // finds the slider released.
                    pressed_ = false;
                    act([](EditToolPanel& e) { e.editSliderAction(); });
                }
            }
            // Returning false passes the event on to the scale; true would stop the slider from
            // moving.
            return false;
        },
        false);
    slider_.add_controller(legacy);
    sliderChanged_ = slider_.signal_value_changed().connect([this] { onSliderValue(); });
    toolBox_.append(slider_);

    appendTurnRow(rotateRow_,
                  {{rotate90_, "object-rotate-right-symbolic", _("Rotate a quarter turn clockwise"),
                    &EditToolPanel::rotate90Action},
                   {flipH_, "object-flip-horizontal-symbolic", _("Mirror left to right"),
                    &EditToolPanel::rotateFlipHAction},
                   {flipV_, "object-flip-vertical-symbolic", _("Mirror top to bottom"),
                    &EditToolPanel::rotateFlipVAction}},
                  false);
    appendTurnRow(leakTurnRow_,
                  {{leakRotate90_, "object-rotate-right-symbolic", _("Turn the overlay a quarter turn"),
                    &EditToolPanel::leakRotateAction},
                   {leakFlipH_, "object-flip-horizontal-symbolic", _("Mirror the overlay left to right"),
                    &EditToolPanel::leakFlipHAction},
                   {leakFlipV_, "object-flip-vertical-symbolic", _("Mirror the overlay top to bottom"),
                    &EditToolPanel::leakFlipVAction}},
                  true);

    leakScroll_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    leakScroll_.set_child(leakBox_);
    leakScroll_.add_css_class("overlay-strip");
    leakBox_.set_halign(Gtk::Align::START);
    toolBox_.append(leakScroll_);

    // refresh compares these page names to learn which page was showing before a change.
    stack_.add(toolsScroll_, "tools");
    stack_.add(toolBox_, "tool");
    // One height for the grid and every tool: the preview above must not change size (and be
    // drawn again without the tool) when a tool opens or closes.
    stack_.set_vhomogeneous(true);
    append(stack_);

    // The light-leak choice: the two sets, each with its first overlay, and Cancel.
    const std::pair<int, const char*> sets[] = {{kLeakTag, N_("Light Leaks 1")},
                                                {kLeak2Tag, N_("Light Leaks 2")}};
    for (int index = 0; index < 2; ++index) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        // Row 0 of the set's overlays stands for the whole set.
        showResource(*picture, overlayThumbnailName(sets[index].first, 0, tablet));
        picture->set_size_request(kThumbnailSide, kThumbnailSide);
        picture->set_can_shrink(true);
        picture->set_content_fit(Gtk::ContentFit::COVER);
        auto* label = Gtk::make_managed<Gtk::Label>(_(sets[index].second));
        label->set_xalign(0);
        box->append(*picture);
        box->append(*label);
        leakChoiceButtons_[index].set_child(*box);
        leakChoiceButtons_[index].add_css_class("flat");
        leakChoiceButtons_[index].signal_clicked().connect([this, index] {
            // No sheet means the choice was already made or cancelled, so a second click does
            // nothing.
            if (!leakSheet_ || host_.busy()) return;
            // The sheet is copied and cleared before the popover closes. Closing emits the closed
            // signal, whose handler presses Cancel on any sheet still held, and the chosen set
            // would be cancelled before its handler ran.
            const Alert sheet = *leakSheet_;
            leakSheet_.reset();
            leakChoice_.popdown();
            if (index < static_cast<int>(sheet.actions.size()) && sheet.actions[index].handler)
                sheet.actions[index].handler();
        });
        leakChoiceBox_.append(leakChoiceButtons_[index]);
    }
    leakChoiceCancel_.set_label(_("Cancel"));
    // Only closes the popover; the closed handler does the cancelling, so this button, Escape and
    // a click outside all end the same way.
    leakChoiceCancel_.signal_clicked().connect([this] { leakChoice_.popdown(); });
    leakChoiceBox_.append(leakChoiceCancel_);
    leakChoice_.set_child(leakChoiceBox_);
    leakChoice_.signal_closed().connect([this] {
        // Closed without a set: the sheet's Cancel.
        if (!leakSheet_) return;
        // Copied and cleared first, so the sheet is answered once even if its handler leads back
        // here.
        const Alert sheet = *leakSheet_;
        leakSheet_.reset();
        // The action is looked up by its title in the alert, not by the translated text on the
        // button.
        if (!host_.busy()) sheet.press("Cancel");
    });
    for (auto& tool : tools_)
        if (tool->model == &EditToolPanel::editButtonLeak) leakChoice_.set_parent(tool->button);

    // Enter confirms the open tool and Escape cancels it, wherever the focus is in the window.
    // Taken before the window's own Enter (its default action), but a focused button keeps its
    // Enter and Escape.
    auto shortcuts = Gtk::ShortcutController::create();
    // Global scope reaches keys pressed anywhere in the window, which is why the handler checks
    // for itself that the panel is on screen and a tool is open.
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto onKey = [this](bool confirm) {
        return [this, confirm](Gtk::Widget&, const Glib::VariantBase&) {
            // False means not handled, and the key goes on to the window.
            if (host_.busy() || !is_drawable() || !toolOpen()) return false;
            // Toggle buttons count as buttons here too, so Enter on an overlay cell picks that
            // overlay and doesn't confirm the tool.
            if (auto* root = get_root();
                root && root->get_focus() && GTK_IS_BUTTON(root->get_focus()->gobj()))
                return false;
            Gtk::Button& button = confirm ? confirm_ : cancel_;
            // A tool that hides its confirm or cancel button can't be confirmed or cancelled by
            // key either.
            if (!button.get_visible()) return false;
            act([confirm](EditToolPanel& e) { confirm ? e.editSave() : e.editClose(); });
            return true;
        };
    };
    for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter})
        shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, Gdk::ModifierType{}),
                                                      Gtk::CallbackAction::create(onKey(true))));
    shortcuts->add_shortcut(
        Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape, Gdk::ModifierType{}),
                              Gtk::CallbackAction::create(onKey(false))));
    add_controller(shortcuts);

    ViewController& editor = host_.editor();
    // Both subscriptions lead to the same refresh, which returns early while busy; a change made
    // during a bake is therefore shown when the bake ends.
    toolChanges_ = Subscription(editor.editTools().changed, [this] { refresh(); });
    // A bake's end closes its tool.
    busyChanges_ = Subscription(editor.HUD.busyChanged, [this] { refresh(); });
}

// The popover was parented by hand to a tool button, so it has to be detached by hand before that
// button is destroyed.
EditPanel::~EditPanel() { leakChoice_.unparent(); }

void EditPanel::relabelTools() {
    // Phones and tablets name some tools differently; the window can switch between them.
    const bool tablet = host_.editor().device().isTablet();
    // Called on each refresh, so it returns at once unless the kind of device has changed since
    // the last labelling.
    if (labelledForTablet_ == tablet) return;
    labelledForTablet_ = tablet;
    for (auto& tool : tools_) {
        // The light leaks' entry has code 0 and so no definition, and takes the fixed label below.
        const EditToolSpec* definition = tool->code ? editToolForCode(tool->code) : nullptr;
        tool->button.set_label(definition ? _(panelName(*definition, tablet).c_str()) : _("Light Leaks"));
    }
}

// The gate for the panel's clicks and keys. An operation that arrives while the host is busy is
// dropped, not queued, because worker tasks are using the models then.
void EditPanel::act(const std::function<void(EditToolPanel&)>& operation) {
    if (host_.busy()) return;
    operation(host_.editor().editTools());
}

// The handlers capture the action by value, as the list of TurnButtons lasts only for this call.
// The buttons themselves are referred to, not copied, and must outlive it.
void EditPanel::appendTurnRow(Gtk::Box& row, std::initializer_list<TurnButton> buttons, bool flat) {
    for (const TurnButton& b : buttons) {
        iconButton(b.button, b.icon, b.label);
        b.button.signal_clicked().connect(
            [this, action = b.action] { act([action](EditToolPanel& e) { (e.*action)(); }); });
        if (flat) b.button.add_css_class("flat");
        row.append(b.button);
    }
    row.set_halign(Gtk::Align::CENTER);
    toolBox_.append(row);
}

bool EditPanel::toolOpen() const { return host_.editor().editTools().isOpen(); }

// Matches by address, so the argument has to be the panel's own button; a copy of it finds nothing
// and gives null.
Gtk::Button* EditPanel::toolButton(const Button& model) {
    EditToolPanel& e = host_.editor().editTools();
    for (auto& tool : tools_)
        if (&(e.*(tool->model)) == &model) return &tool->button;
    return nullptr;
}

// Gives null for a row outside the present list. The pointer lasts until bindOverlayList next
// rebuilds the cells.
Gtk::ToggleButton* EditPanel::overlayCell(int row) {
    return row >= 0 && row < static_cast<int>(leakCells_.size()) ? &leakCells_[row]->button : nullptr;
}

void EditPanel::setWide(bool wide) {
    if (wide == wide_) return;
    wide_ = wide;
    // An empty record can't match the tools' flags, so the next call lays the grid out again.
    laidOut_.clear();
    layOutTools();
}

// Compares which tools are shown with the last layout and touches the grid only on a difference,
// so an ordinary refresh doesn't detach a button and lose its focus.
void EditPanel::layOutTools() {
    EditToolPanel& e = host_.editor().editTools();
    std::vector<bool> shown;
    for (auto& tool : tools_) shown.push_back(!(e.*(tool->model)).hidden);
    if (shown == laidOut_) return;
    laidOut_ = shown;
    for (auto& tool : tools_)
        if (tool->button.get_parent()) toolsGrid_.remove(tool->button);
    // Two columns in either layout: three of the longer names ("Dust & Scratch") are wider than
    // a 360-pixel phone, and the window would grow past its screen; the grid scrolls instead.
    const int columns = 2;
    // Counts shown tools only, so hidden ones leave no gaps: the fifth shown tool is cell 4 and
    // lands in column 0, row 2.
    int cell = 0;
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        if (!shown[i]) continue;
        toolsGrid_.attach(tools_[i]->button, cell % columns, cell / columns);
        ++cell;
    }
}

// Takes only the light-leak sheet; false tells the caller that the alert wasn't shown here.
bool EditPanel::presentAlert(const Alert& alert) {
    if (alert.tag != kLeakSheetTag) return false;
    // Stored before the popover opens, since its buttons and its closed handler answer through
    // this copy.
    leakSheet_ = alert;
    for (int index = 0; index < 2 && index < static_cast<int>(alert.actions.size()); ++index)
        leakChoiceButtons_[index].set_tooltip_text(alert.actions[index].title);
    leakChoice_.popup();
    leakChoiceButtons_[0].grab_focus();
    return true;
}

void EditPanel::onSliderValue() {
    // Also stops a late movement from reaching the model after the tool has closed.
    if (host_.busy() || !toolOpen()) return;
    EditToolPanel& e = host_.editor().editTools();
    // The label follows every movement; the costly re-render waits for the release.
    e.editSliderValueChanged(slider_.get_value());
    // Keyboard or wheel: a whole touch, released at once.
    if (!pressed_) act([](EditToolPanel& editor) { editor.editSliderAction(); });
}

void EditPanel::bindOverlayList() {
    EditToolPanel& e = host_.editor().editTools();
    // The cells are rebuilt only when the list is another one or has been reloaded. Otherwise just
    // the selection below is updated, which keeps the scroll position and the focus.
    if (e.leakTable.tag != leakListTag_ || e.leakTable.reloads != leakListReloads_) {
        leakListTag_ = e.leakTable.tag;
        leakListReloads_ = e.leakTable.reloads;
        // The buttons leave the box first, because clearing leakCells_ destroys them.
        for (auto& cell : leakCells_) leakBox_.remove(cell->button);
        leakCells_.clear();
        const int rows = e.leakRowCount();
        for (int row = 0; row < rows; ++row) {
            auto cell = std::make_unique<OverlayCell>();
            showResource(cell->picture, e.leakCellForRow(row));
            cell->picture.set_size_request(kThumbnailSide, kThumbnailSide);
            cell->picture.set_can_shrink(true);
            cell->picture.set_content_fit(Gtk::ContentFit::COVER);
            cell->button.set_child(cell->picture);
            cell->button.add_css_class("flat");
            cell->button.add_css_class("overlay-cell");
            setAccessibleLabel(cell->button, Glib::ustring::compose(_("Overlay %1"), rowNumberText(row)));
            cell->button.signal_clicked().connect(
                [this, row] { act([row](EditToolPanel& editor) { editor.leakTableDidSelectRow(row); }); });
            leakBox_.append(cell->button);
            leakCells_.push_back(std::move(cell));
        }
        // A new list starts at its first overlay, not where the old one was scrolled to.
        leakScroll_.get_hadjustment()->set_value(0);
    }
    // Runs every time, because a click flips the toggle button by itself. Setting each from
    // selectedRow leaves at most one active, and set_active emits no clicked signal, so no row is
    // selected again.
    for (std::size_t row = 0; row < leakCells_.size(); ++row)
        leakCells_[row]->button.set_active(e.leakTable.selectedRow == static_cast<int>(row));
}

// Copies the model into the widgets in one pass. The order matters at the ends: the page that was
// showing is read before the stack is switched, and the focus moves last, once the right controls
// are visible.
void EditPanel::refresh() {
    EditToolPanel& e = host_.editor().editTools();
    // Worker tasks own the models until they end; the end is told too.
    if (host_.busy()) return;
    relabelTools();
    layOutTools();

    const bool open = toolOpen();
    const bool wasOpen = stack_.get_visible_child_name() == "tool";
    // The slides counter lets the model ask for a transition setup even when the page stays the
    // same.
    if (open != wasOpen || e.editView.slides != slides_) {
        slides_ = e.editView.slides;
        stack_.set_transition_type(open ? Gtk::StackTransitionType::SLIDE_UP
                                        : Gtk::StackTransitionType::SLIDE_DOWN);
        // The model counts in seconds and the stack in milliseconds: 0.25 becomes 250.
        stack_.set_transition_duration(static_cast<unsigned>(e.editView.slideSeconds * 1000));
        stack_.set_visible_child(open ? "tool" : "tools");
    }

    name_.set_text(e.editLabelName.text);
    value_.set_visible(!e.editLabelPercent.hidden);
    value_.set_text(e.editLabelPercent.text);
    cancel_.set_visible(!e.editCancel.hidden);
    confirm_.set_visible(!e.editConfirm.hidden);
    slider_.set_visible(!e.editSlider.hidden);
    // The model's value shown is not a person's move: it goes back to nobody.
    sliderChanged_.block();
    // Narrowing the range can clamp the old value and emit a change, so this too has to happen
    // while the handler is blocked.
    slider_.set_range(e.editSlider.minimumValue, e.editSlider.maximumValue);
    const double step = stepFor(editToolForCode(e.editTool()));
    // The page step is ten small ones: 0.01 and 0.1 for a signed percentage, 1 and 10 for Kelvin.
    slider_.set_increments(step, step * 10);
    if (!pressed_ || slider_.get_value() != e.editSlider.value) slider_.set_value(e.editSlider.value);
    sliderChanged_.unblock();
    rotate90_.set_visible(!e.rotate90.hidden);
    flipH_.set_visible(!e.rotateFlipH.hidden);
    flipV_.set_visible(!e.rotateFlipV.hidden);
    // The row goes only when all its buttons are hidden, so that it leaves no empty strip.
    rotateRow_.set_visible(!e.rotate90.hidden || !e.rotateFlipH.hidden || !e.rotateFlipV.hidden);
    leakRotate90_.set_visible(!e.leakRotate90.hidden);
    leakFlipH_.set_visible(!e.leakFlipH.hidden);
    leakFlipV_.set_visible(!e.leakFlipV.hidden);
    leakTurnRow_.set_visible(!e.leakRotate90.hidden || !e.leakFlipH.hidden || !e.leakFlipV.hidden);
    leakScroll_.set_visible(!e.leakTable.hidden);
    if (!e.leakTable.hidden) bindOverlayList();

    // The keyboard follows the panel: into the tool when it opens, back to its button when it closes.
    if (open && !wasOpen && is_drawable()) {
        // Tools without a slider, whose controls are buttons, start on confirm instead.
        if (slider_.get_visible())
            slider_.grab_focus();
        else
            confirm_.grab_focus();
    } else if (!open && wasOpen && is_drawable()) {
        // The tools page would give the focus back to where it was when the tool opened: for the
        // light leaks, the set chooser, closed since, where no key reaches the window's shortcuts.
        auto* root = get_root();
        Gtk::Widget* focus = root ? root->get_focus() : nullptr;
        // The focus is moved only if nobody holds it, its holder is off screen, or it lies within
        // this panel. Someone already working elsewhere in the window keeps it.
        if (!focus || !focus->is_drawable() || focus->is_ancestor(*this)) {
            const int code = e.editTool();
            for (auto& tool : tools_) {
                // The light-leak button's own code is 0, so it is recognised by its model and
                // stands for both leak tools.
                const bool leak = tool->model == &EditToolPanel::editButtonLeak &&
                                  (code == EditCode::Leak || code == EditCode::Leak2);
                // A button that isn't drawable can't usefully take the focus, so it is passed
                // over.
                if ((tool->code == code || leak) && tool->button.is_drawable()) {
                    tool->button.grab_focus();
                    break;
                }
            }
        }
    }
}

}  // namespace ardeno::gtk
