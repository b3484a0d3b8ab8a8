// The undo history on its own: undo and redo give back the states in order, a new step drops what
// could be redone, and the oldest states go first when the memory budget is full.
#include <gtest/gtest.h>

#include "app/EditHistory.h"

namespace ardeno {
namespace {

// A state whose image is `side` x `side` (4 bytes a pixel) in one grey level, and one step.
EditState state(int side, std::uint8_t level) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, level);
    EditState s{Image(Bitmap::rgba(side, side, std::move(pixels))), {}};
    s.edits.push_back({level});
    return s;
}

int levelOf(const EditState& s) { return s.working.bitmap().data()[0]; }

TEST(EditHistory, UndoAndRedoGiveTheStatesBackInOrder) {
    EditHistory history(1 << 20);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo(state(2, 9)).has_value());
    for (std::uint8_t level : {1, 2, 3}) EXPECT_FALSE(history.push(state(2, level)));
    // Now showing 4.
    auto s = history.undo(state(2, 4));
    ASSERT_TRUE(s);
    EXPECT_EQ(levelOf(*s), 3);
    EXPECT_EQ(s->edits.at(0).code, 3);
    s = history.undo(std::move(*s));
    EXPECT_EQ(levelOf(*s), 2);
    EXPECT_TRUE(history.canRedo());
    s = history.redo(std::move(*s));
    EXPECT_EQ(levelOf(*s), 3);
    s = history.redo(std::move(*s));
    EXPECT_EQ(levelOf(*s), 4);
    EXPECT_FALSE(history.canRedo());

    // A new step after an undo: what was undone can no longer be redone.
    s = history.undo(std::move(*s));
    EXPECT_EQ(levelOf(*s), 3);
    history.push(std::move(*s));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoCount(), 3u);
    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.bytes(), 0u);
}

TEST(EditHistory, TheOldestStatesGoFirstWhenTheBudgetIsFull) {
    // Room for two 10 x 10 states (400 bytes each).
    EditHistory history(900);
    EXPECT_FALSE(history.push(state(10, 1)));
    EXPECT_FALSE(history.push(state(10, 2)));
    EXPECT_TRUE(history.push(state(10, 3))) << "the push that dropped a state says so";
    EXPECT_LE(history.bytes(), 900u);
    auto s = history.undo(state(10, 4));
    EXPECT_EQ(levelOf(*s), 3);
    // The redo side counts too: undoing keeps the state left behind within the same budget.
    s = history.undo(std::move(*s));
    ASSERT_TRUE(s);
    EXPECT_EQ(levelOf(*s), 2);
    EXPECT_LE(history.bytes(), 900u);
    EXPECT_FALSE(history.undo(std::move(*s)).has_value()) << "state 1 was dropped";

    // A state larger than the whole budget is not kept at all.
    EditHistory tiny(100);
    EXPECT_TRUE(tiny.push(state(10, 1)));
    EXPECT_FALSE(tiny.canUndo());
    EXPECT_GT(EditHistory::defaultBudget(), std::size_t(64) << 20);
}

}  // namespace
}  // namespace ardeno
