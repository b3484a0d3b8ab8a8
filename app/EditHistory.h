// Undo and redo of the baked steps of one photo: every bake (apply, a tool, an overlay, a turn, a
// crop, the Mood) keeps the state it replaced, within a memory budget; the oldest states go first
// when the budget is full.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "app/EditSession.h"

namespace ardeno {

// The part of an edit a step changes: the working image and the steps baked into it.
struct EditState {
    Image working;
    std::vector<EditStep> edits;
    std::size_t bytes() const { return working.bitmap().byteCount(); }
};

class EditHistory {
public:
    // The budget for the kept states' pixels, in bytes.
    explicit EditHistory(std::size_t budget = defaultBudget());
    // A quarter of this machine's memory, at most 2 GiB.
    static std::size_t defaultBudget();

    // A step was baked over `before`: it becomes undoable and nothing is left to redo. Answers
    // whether earlier states were dropped (or this one could not be kept) to stay in the budget.
    bool push(EditState before);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The state to go back (or forward) to; `current` is kept for the other direction.
    std::optional<EditState> undo(EditState current);
    std::optional<EditState> redo(EditState current);
    // Another photo: nothing to undo or redo.
    void clear();
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t bytes() const;
    std::size_t budget() const { return budget_; }

private:
    // Drops the oldest undo states (then the furthest redo states) until the budget holds.
    bool trim();

    std::size_t budget_;
    std::deque<EditState> undo_;  // oldest first
    std::deque<EditState> redo_;  // nearest first
};

}  // namespace ardeno
