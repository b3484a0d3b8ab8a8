/*
 * Two queues of replaced states share one byte budget. push files the state a step replaced, while
 * undo and redo trade the caller's current state for a stored one. trim follows every addition,
 * since that is when the total can grow.
 */
#include "app/EditHistory.h"

#include <unistd.h>

#include <algorithm>

namespace ardeno {

EditHistory::EditHistory(std::size_t budget) : budget_(budget) {}

std::size_t EditHistory::defaultBudget() {
    constexpr std::size_t kCeiling = std::size_t(2) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::size_t(512) << 20;
    // The page count is divided first to keep the product small: 2097152 pages of 4096 bytes give
    // 524288 * 4096, exactly 2 GiB.
    return std::min(kCeiling, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
}

std::size_t EditHistory::bytes() const {
    std::size_t total = 0;
    for (const auto& state : undo_) total += state.bytes();
    for (const auto& state : redo_) total += state.bytes();
    return total;
}

bool EditHistory::push(EditState before) {
    redo_.clear();
    undo_.push_back(std::move(before));
    return trim();
}

std::optional<EditState> EditHistory::undo(EditState current) {
    if (undo_.empty()) return std::nullopt;
    EditState earlier = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_front(std::move(current));
    // The state being handed back has already left its queue, so trimming cannot drop it.
    trim();
    return earlier;
}

std::optional<EditState> EditHistory::redo(EditState current) {
    if (redo_.empty()) return std::nullopt;
    EditState later = std::move(redo_.front());
    redo_.pop_front();
    undo_.push_back(std::move(current));
    trim();
    return later;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
}

bool EditHistory::trim() {
    bool dropped = false;
    std::size_t total = bytes();
    // A single state larger than the whole budget goes too, leaving the queue empty.
    while (total > budget_ && !undo_.empty()) {
        total -= undo_.front().bytes();
        undo_.pop_front();
        dropped = true;
    }
    while (total > budget_ && !redo_.empty()) {
        total -= redo_.back().bytes();
        redo_.pop_back();
        dropped = true;
    }
    return dropped;
}

}  // namespace ardeno
