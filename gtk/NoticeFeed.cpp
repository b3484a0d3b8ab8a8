#include "gtk/NoticeFeed.h"

namespace ardeno::gtk {

NoticeFeed::NoticeFeed(NoticeBoard& board, Notices& notices) : board_(board), notices_(notices) {
    token_ = board_.addObserver([this] { showNew(); });
    showNew();
}

NoticeFeed::~NoticeFeed() { board_.removeObserver(token_); }

void NoticeFeed::showNew() {
    // A dismissed notice shortens the board: what is left has been shown.
    if (shown_ > board_.notices.size()) shown_ = board_.notices.size();
    while (shown_ < board_.notices.size()) notices_.toast(board_.notices[shown_++].text);
}

}  // namespace ardeno::gtk
