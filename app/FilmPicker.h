// The film choice and its strips, as the editor and the camera show them: the category strip (the
// stored list's first entries, then "Imported" while the user has imported looks), the film strip
// of the category shown, the strength slider with its percentage, the favourite toggle and the
// random pick, over one FilmChoice. Each screen owns one picker; what differs between screens (how
// many categories, how the slider is put away) is a FilmPickerOptions.
//
// Observers hear of what changed, on the main thread, after the models are written:
// onFilmChanged (another film, or none: the choice as a whole), onStrengthChanged (the strength
// alone), onCategoriesChanged (the category strip's rows or texts), onFilmsChanged (the film strip
// shows other rows: its cells are to be drawn again) and onControlsChanged (slider, percentage or
// favourite shown, hidden or selected). A value set again as it was tells nobody.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PrismelFilmLookupFilter.h"
#include "app/FilmCatalogue.h"
#include "app/ImportedLooks.h"
#include "app/Widgets.h"
#include "platform/UserDefaults.h"

namespace ardeno {

// One screen's film: the film's table file name ("LKUP.png" for none), the category it was chosen
// in, and the strength in tenths (10 the film's own look, 0 none of it).
struct FilmChoice {
    std::string film = kIdentityTable;
    std::string category = kNoFilmCategory;
    int strength = 10;

    bool hasFilm() const { return film != kIdentityTable; }
    // The look a chain draws: an empty or "NoFilter" film is the identity.
    prismel::PrismelFilmLook look() const { return prismel::PrismelFilmLook::forTable(film, strength); }
    bool operator==(const FilmChoice&) const = default;
};

struct FilmPickerOptions {
    StripOwner owner = StripOwner::Editor;
    // The camera fades its slider out over the viewfinder (alpha 0) where the editor hides it.
    bool fadesSlider = false;
    // The editor puts the film controls away when another category is shown (the chosen film is
    // then out of view); the camera keeps them while a film is on.
    bool categoryHidesControls = true;
};

class FilmPicker {
public:
    FilmPicker(UserDefaults& defaults, FilmPickerOptions options);
    FilmPicker(const FilmPicker&) = delete;
    FilmPicker& operator=(const FilmPicker&) = delete;

    // Models of the widgets.
    Strip categories, films;
    Slider slider;
    Label percent;
    Button favorite, random;

    Observable onFilmChanged, onStrengthChanged, onCategoriesChanged, onFilmsChanged, onControlsChanged;
    // What the user should read when a favourite cannot be stored.
    std::function<void(const std::string&)> errorHandler;

    const FilmChoice& choice() const { return choice_; }
    // The category whose films the film strip shows (its key).
    const std::string& shownCategory() const { return shownCategory_; }

    // Rows and texts of the strips.
    int categoryRowCount() const;
    int filmRowCount() const;
    std::string categoryText(int row) const;
    std::string filmNameForRow(int row) const;
    std::string filmLabelForRow(int row) const;
    const std::vector<ImportedLook>& importedLooks() const { return importedLooks_; }
    bool chosenFilmIsImportedLook() const;
    // Reads the looks folder again: the "Imported" category follows, and a chosen look that has
    // gone leaves no film chosen. Returns whether it had gone.
    bool reloadImportedLooks();
    // The film strip asks its rows again and its cells are drawn again (the photo they show changed).
    void reloadFilms();

    // A category tapped: its films shown (and the film controls put away, see the options); "—"
    // chooses no film.
    void selectCategory(int row);
    // The films of a category shown and highlighted, the choice left as it is.
    void showCategory(int row);
    // A film tapped: chosen at strength 5, the slider and the favourite shown.
    void selectFilm(int row);
    // A choice made elsewhere (a screen opened on another's film, the command line, an edit
    // history): the slider follows, the controls stay as they are.
    void choose(FilmChoice choice);
    // No film (a photo opened, a film applied): the film controls put away.
    void clearFilm();
    void hideControls();
    void showControls();

    // The slider as a person moves it. A value change rounds to a tenth and changes the strength
    // only when that tenth is new.
    void sliderTouchDown();
    void sliderValueChanged(double value);
    void sliderTouchUp();
    // One whole step (a key or the wheel): the strength set, the percentage left hidden. Returns
    // whether it changed.
    bool setStrength(int tenths);

    // Toggles the shown film in "Favorite"; in the "Favorite" category the strip then reloads.
    void markFavorite();
    // A random film of the stored list's second category (of the imported looks while those are
    // shown), chosen as a tap would.
    void randomFilter();
    int getRandomNumberBetween(int low, int high) const { return ardeno::getRandomNumberBetween(low, high); }
    // A stored list changed: the strips and the favourite button follow.
    void storedListDidChange(const std::string& key);

private:
    // The film strip highlights the chosen film only: a row that now shows another film (another
    // category, another choice) loses its highlight.
    void dropStaleSelection();
    void setChoice(FilmChoice choice);
    void putSliderAway(bool away);

    UserDefaults& defaults_;
    FilmPickerOptions options_;
    FilmChoice choice_;
    std::string shownCategory_ = kNoFilmCategory;
    std::vector<ImportedLook> importedLooks_;
};

}  // namespace ardeno
