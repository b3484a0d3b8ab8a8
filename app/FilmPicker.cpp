/*
 * Keeps the chosen film in choice_ apart from the category on show in shownCategory_, so browsing
 * categories does not change the film, except that the no-film entry clears it. Film taps, slider
 * moves and random picks go through setChoice(), which tells film or strength observers when
 * something changed. reloadFilms() recounts the strip for the shown category and drops a highlight
 * that no longer names the chosen film. importedLooks_ is a snapshot, refreshed by
 * reloadImportedLooks().
 */
#include "app/FilmPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/LookFolder.h"

namespace ardeno {

FilmPicker::FilmPicker(UserDefaults& defaults, FilmPickerOptions options)
    : defaults_(defaults), options_(options), importedLooks_(ardeno::importedLooks()) {
    slider.minimumValue = 0;
    slider.maximumValue = 10;
    slider.value = 10;
}

// With imported looks the editor has 4 rows and the camera 3. The namespace is spelled out because
// this member hides the free function.
int FilmPicker::categoryRowCount() const {
    return ardeno::categoryRowCount(options_.owner) + (importedLooks_.empty() ? 0 : 1);
}

int FilmPicker::filmRowCount() const {
    if (shownCategory_ == kImportedCategory) return static_cast<int>(importedLooks_.size());
    return ardeno::filmRowCount(options_.owner, shownCategory_);
}

std::string FilmPicker::categoryText(int row) const {
    // Must come before the stored list is read: on the camera this is row 2, where the seeded list
    // holds Mood.
    if (row == ardeno::categoryRowCount(options_.owner) && !importedLooks_.empty()) return kImportedCategory;
    return categoryEntry(defaults_.stringArrayForKey(kFilterListKey).value_or(defaultFilterList()), row);
}

std::string FilmPicker::filmNameForRow(int row) const {
    return stripFilmName(shownCategory_, row, importedLooks_);
}

std::string FilmPicker::filmLabelForRow(int row) const {
    return shownCategory_ == kImportedCategory ? importedLookDisplayName(filmNameForRow(row))
                                               : rowNumberText(row);
}

// The name alone only shows that the film is an imported look; the search tells whether that look
// is still there.
bool FilmPicker::chosenFilmIsImportedLook() const {
    return isImportedLookName(choice_.film) &&
           std::any_of(importedLooks_.begin(), importedLooks_.end(),
                       [&](const ImportedLook& look) { return look.filmName == choice_.film; });
}

// Refreshes the list first, so the later checks run against the new looks. A vanished choice is
// cleared last, when strip and controls already agree with that, and the result is true in that
// case.
bool FilmPicker::reloadImportedLooks() {
    importedLooks_ = ardeno::importedLooks();
    ++categories.reloads;
    const bool chosenGone = isImportedLookName(choice_.film) && !chosenFilmIsImportedLook();
    if (chosenGone) {
        hideControls();
        films.selectedRow.reset();
    }
    if (shownCategory_ == kImportedCategory) {
        if (importedLooks_.empty()) {
            shownCategory_ = kNoFilmCategory;
            categories.selectedRow = 0;
        }
        reloadFilms();
        // The chosen look keeps its highlight wherever the new list put it.
        films.selectedRow.reset();
        for (int row = 0; row < films.rows; ++row)
            if (filmNameForRow(row) == choice_.film) films.selectedRow = row;
    }
    onCategoriesChanged.notifyObservers();
    if (chosenGone) setChoice({kIdentityTable, kNoFilmCategory, choice_.strength});
    return chosenGone;
}

void FilmPicker::dropStaleSelection() {
    const auto row = films.selectedRow;
    // The same row number in another category is another film: row 2 is TLVN_03.jpg in Tolvenna,
    // so its highlight goes when Mood is shown.
    if (row && (*row >= films.rows || filmNameForRow(*row) != choice_.film)) films.selectedRow.reset();
}

void FilmPicker::reloadFilms() {
    films.rows = filmRowCount();
    dropStaleSelection();
    ++films.reloads;
    onFilmsChanged.notifyObservers();
}

void FilmPicker::putSliderAway(bool away) {
    if (options_.fadesSlider)
        slider.alpha = away ? 0 : 1;
    else
        slider.hidden = away;
}

void FilmPicker::hideControls() {
    putSliderAway(true);
    favorite.hidden = true;
    onControlsChanged.notifyObservers();
}

void FilmPicker::showControls() {
    putSliderAway(false);
    favorite.hidden = false;
    favorite.selected = isFavorite(defaults_, choice_.film);
    onControlsChanged.notifyObservers();
}

// Single gate for changing choice_. An equal choice notifies nobody; going from strength 5 to 7 on
// the same film and category reaches the strength observers only, and other changes only the film
// observers. The new choice is stored before they run, so they can read it.
void FilmPicker::setChoice(FilmChoice choice) {
    if (choice.film.empty()) choice.film = kIdentityTable;
    if (choice == choice_) return;
    const bool sameFilm = choice.film == choice_.film && choice.category == choice_.category;
    choice_ = std::move(choice);
    dropStaleSelection();
    if (sameFilm)
        onStrengthChanged.notifyObservers();
    else
        onFilmChanged.notifyObservers();
}

void FilmPicker::showCategory(int row) {
    categories.selectedRow = row;
    shownCategory_ = categoryKey(categoryText(row));
    reloadFilms();
}

void FilmPicker::selectCategory(int row) {
    if (options_.categoryHidesControls) {
        hideControls();
    } else {
        favorite.hidden = true;
        onControlsChanged.notifyObservers();
    }
    showCategory(row);
    if (shownCategory_ == kNoFilmCategory) {
        if (!options_.categoryHidesControls) hideControls();
        setChoice({kIdentityTable, kNoFilmCategory, choice_.strength});
    } else if (films.rows > 0) {
        films.scrolledToRow = 0;
    }
}

void FilmPicker::selectFilm(int row) {
    // Set before setChoice(), so film observers already find the highlight on the new row.
    // showControls() comes last because it looks up whether choice_.film is a favourite.
    films.selectedRow = row;
    slider.setValue(5);
    setChoice({filmNameForRow(row), shownCategory_, 5});
    showControls();
}

void FilmPicker::choose(FilmChoice choice) {
    slider.setValue(choice.strength);
    setChoice(std::move(choice));
}

void FilmPicker::clearFilm() {
    hideControls();
    setChoice({kIdentityTable, kNoFilmCategory, choice_.strength});
}

void FilmPicker::sliderTouchDown() {
    percent.hidden = false;
    onControlsChanged.notifyObservers();
}

void FilmPicker::sliderValueChanged(double value) {
    slider.setValue(value);
    // Snaps to whole tenths: 6.4 becomes 6 and shows 60%, and 6.5 becomes 7, as lround() rounds
    // halves away from zero.
    const int tenths = static_cast<int>(std::lround(slider.value));
    slider.setValue(tenths);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", tenths * 10);
    // Drag events within the same tenth leave the label as it was and cause no further
    // notification.
    const bool shown = !percent.hidden && percent.text == text;
    percent.hidden = false;
    percent.text = text;
    if (!shown) onControlsChanged.notifyObservers();
    setStrength(tenths);
}

void FilmPicker::sliderTouchUp() {
    percent.hidden = true;
    onControlsChanged.notifyObservers();
}

bool FilmPicker::setStrength(int tenths) {
    slider.setValue(tenths);
    if (choice_.strength == tenths) return false;
    FilmChoice next = choice_;
    next.strength = tenths;
    setChoice(std::move(next));
    return true;
}

void FilmPicker::markFavorite() {
    auto selected = ardeno::markFavorite(defaults_, choice_.film, favorite.selected);
    if (!selected) {
        if (errorHandler) errorHandler("The favourite could not be saved: " + selected.error());
        // The button keeps its old state when the write fails.
        return;
    }
    favorite.selected = *selected;
    // The list on show is the one that has just changed, so its rows are counted again.
    if (shownCategory_ == kFavoriteCategory) {
        hideControls();
        reloadFilms();
    } else {
        onControlsChanged.notifyObservers();
    }
}

void FilmPicker::randomFilter() {
    // Shown the imported looks, the pick is one of them.
    if (shownCategory_ == kImportedCategory && !importedLooks_.empty()) {
        const int row = getRandomNumberBetween(0, static_cast<int>(importedLooks_.size()) - 1);
        films.scrolledToRow = row;
        selectFilm(row);
        return;
    }
    // Row 1 is the first category after the no-film entry in the seeded list.
    categories.scrolledToRow = 1;
    hideControls();
    showCategory(1);
    onCategoriesChanged.notifyObservers();
    films.scrolledToRow = 0;
    const auto count = randomFilmCount(options_.owner, shownCategory_);
    // Without a count the category stays on show with its controls hidden, and the chosen film is
    // unchanged.
    if (!count) return;
    const int row = getRandomNumberBetween(0, *count - 1);
    films.scrolledToRow = row;
    selectFilm(row);
}

void FilmPicker::storedListDidChange(const std::string& key) {
    if (key == kFilterListKey) {
        ++categories.reloads;
        // The highlight stays with the shown category wherever it moved; none when it left the strip.
        categories.selectedRow.reset();
        for (int row = 0; row < ardeno::categoryRowCount(options_.owner); ++row)
            if (categoryKey(categoryText(row)) == shownCategory_) categories.selectedRow = row;
        onCategoriesChanged.notifyObservers();
    } else if (key == kFavoriteKey) {
        // A hidden button is left alone, since showControls() looks its state up again.
        if (!favorite.hidden) {
            favorite.selected = isFavorite(defaults_, choice_.film);
            onControlsChanged.notifyObservers();
        }
        if (shownCategory_ == kFavoriteCategory) reloadFilms();
    }
}

}  // namespace ardeno
