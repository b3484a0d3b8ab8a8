// Shows every notice a model's notice board posts in a window, once each and in order: the notices
// already on the board when the feed starts, then each new one as it is posted.
#pragma once

#include <cstddef>

#include "app/Widgets.h"
#include "gtk/Notices.h"

namespace ardeno::gtk {

class NoticeFeed {
public:
    // The board must outlive the feed.
    NoticeFeed(NoticeBoard& board, Notices& notices);
    ~NoticeFeed();
    NoticeFeed(const NoticeFeed&) = delete;
    NoticeFeed& operator=(const NoticeFeed&) = delete;

private:
    void showNew();

    NoticeBoard& board_;
    Notices& notices_;
    int token_ = 0;
    // Notices are kept on the board (a model dedupes against its last one), so the feed counts
    // what it has shown rather than taking them off.
    std::size_t shown_ = 0;
};

}  // namespace ardeno::gtk
