// The accessibility tree of a window as a screen reader gets it, read in-process through GTK's
// test accessibility backend (GTK_A11Y=test): each control's role and the name GTK computes for it.
#pragma once

#include <gtk/gtk.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace ardeno::test {

// A string property's value, empty when it is not set. GTK's test backend answers a comparison
// that fails with the value it holds, which is how the value is read.
inline std::string accessibleText(GtkAccessible* accessible, GtkAccessibleProperty property) {
    if (!gtk_test_accessible_has_property(accessible, property)) return {};
    const char* probe = "\x1f";
    char* held = gtk_test_accessible_check_property(accessible, property, probe);
    if (!held) return probe;
    std::string value = held;
    g_free(held);
    return value;
}

// The name GTK hands to assistive technologies: the widget's label property, then the labels of
// the widgets it is labelled by (for a button, the label inside it). GTK falls back to the class
// name ("GtkButton") when there is neither; that counts as no name here.
inline std::string accessibleName(GtkWidget* widget) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget);
    std::string name = accessibleText(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL);
    if (gtk_test_accessible_has_relation(accessible, GTK_ACCESSIBLE_RELATION_LABELLED_BY)) {
        std::function<void(GtkWidget*)> labels = [&](GtkWidget* w) {
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
                if (GTK_IS_LABEL(c)) {
                    // A label's own accessible name is its text as set, mnemonic underscore and all.
                    std::string text = accessibleText(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_PROPERTY_LABEL);
                    if (text.empty()) text = gtk_label_get_label(GTK_LABEL(c));
                    if (!text.empty()) name += (name.empty() ? "" : " ") + text;
                }
                labels(c);
            }
        };
        labels(widget);
    }
    return name;
}

// The roles a person operates: every one of them must be named.
inline bool isControlRole(GtkAccessibleRole role) {
    switch (role) {
        case GTK_ACCESSIBLE_ROLE_BUTTON:
        case GTK_ACCESSIBLE_ROLE_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_RADIO:
        case GTK_ACCESSIBLE_ROLE_SWITCH:
        case GTK_ACCESSIBLE_ROLE_SLIDER:
        case GTK_ACCESSIBLE_ROLE_SPIN_BUTTON:
        case GTK_ACCESSIBLE_ROLE_LINK:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
        case GTK_ACCESSIBLE_ROLE_TAB:
        case GTK_ACCESSIBLE_ROLE_TEXT_BOX:
        case GTK_ACCESSIBLE_ROLE_SEARCH_BOX:
            return true;
        default:
            return false;
    }
}

struct AccessibleControl {
    GtkWidget* widget;
    std::string name;
    std::string describe() const {
        const char* tooltip = gtk_widget_get_tooltip_text(widget);
        return std::string(G_OBJECT_TYPE_NAME(widget)) + " \"" + name + "\"" +
               (tooltip ? std::string(" (tooltip \"") + tooltip + "\")" : std::string());
    }
};

// Every control shown under a widget (its window, with the title bar), with its name.
inline std::vector<AccessibleControl> shownControls(GtkWidget* root) {
    std::vector<AccessibleControl> controls;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (!gtk_widget_get_visible(w)) return;
        if (isControlRole(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w))))
            controls.push_back({w, accessibleName(w)});
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(root);
    return controls;
}

// The controls without a name a screen reader could speak: none at all, or a mnemonic's
// underscore inside it ("_Open").
inline std::vector<std::string> unnamedControls(GtkWidget* root) {
    std::vector<std::string> unnamed;
    for (const AccessibleControl& c : shownControls(root)) {
        bool underscore = false;
        for (std::size_t i = 0; i + 1 < c.name.size(); ++i)
            if (c.name[i] == '_' && std::isalnum(static_cast<unsigned char>(c.name[i + 1]))) underscore = true;
        if (c.name.empty() || underscore) unnamed.push_back(c.describe());
    }
    return unnamed;
}

}  // namespace ardeno::test
