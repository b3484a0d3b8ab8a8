// Undo and redo of the editor's baked steps, and whether the edit on screen has been saved.
#include <cstdio>

#include "app/FilmCatalogue.h"
#include "app/ViewController.h"
#include "platform/MainQueue.h"

namespace ardeno {

void ViewController::tellHistoryChanged() {
    if (MainQueue::current().isMainThread()) {
        historyChanged.notifyObservers();
        return;
    }
    MainQueue::current().post([this, alive = std::weak_ptr<char>(historyAlive_)] {
        if (alive.lock()) historyChanged.notifyObservers();
    });
}

void ViewController::keepForUndo(EditState before) {
    if (before.working.bitmap().data() == session_.workingImage().bitmap().data()) return;
    ++editGeneration_;
    // Nothing is undone in batch use: the earlier images would only hold memory.
    if (batchMode_) return;
    const bool pushed = history_.push(std::move(before));
    tellHistoryChanged();
    if (!pushed || historyShortenedSaid_) return;
    historyShortenedSaid_ = true;
    char text[200];
    std::snprintf(text, sizeof text,
                  "The oldest steps can no longer be undone: the undo history keeps at most %zu MB",
                  history_.budget() >> 20);
    notify(Notice::Kind::Information, text);
}

void ViewController::undo() {
    if (HUD.visible() || !history_.canUndo()) return;
    if (auto earlier = history_.undo(currentEditState())) restoreEditState(std::move(*earlier));
}

void ViewController::redo() {
    if (HUD.visible() || !history_.canRedo()) return;
    if (auto later = history_.redo(currentEditState())) restoreEditState(std::move(*later));
}

void ViewController::restoreEditState(EditState state) {
    const ScreenChange change{changes, &historyChanged};
    ++editGeneration_;
    session_.restore(std::move(state.working), std::move(state.edits));
    // As after a bake: new tiers and preview, the film chosen and the original kept.
    isEditing_ = true;
    pickedPhoto();
    updatePreview();
    isEditing_ = false;
}

std::string ViewController::chosenLook() const {
    if (filterPreviewName() == kIdentityTable) return {};
    return filterPreviewName() + "@" + std::to_string(filmChoice().strength) + (isMood_ ? "+Mood" : "");
}

bool ViewController::hasUnsavedEdits() const {
    return editGeneration_ != savedGeneration_ || chosenLook() != savedLook_;
}

void ViewController::markSaved() {
    savedGeneration_ = editGeneration_;
    savedLook_ = chosenLook();
    tellHistoryChanged();
}

void ViewController::startHistory() {
    history_.clear();
    historyShortenedSaid_ = false;
    ++editGeneration_;
    savedGeneration_ = editGeneration_;
    // Until the photo is selected the film chosen on the last one still shows; it is not an edit.
    savedLook_ = chosenLook();
    tellHistoryChanged();
}

}  // namespace ardeno
