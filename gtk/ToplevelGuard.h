// Windows going away must leave nothing behind on their display surface. GTK 4.8 disconnects a
// window's handlers from its surface when the window is unrealized, all but its "compute-size"
// handler; a surface kept alive a little longer by events still queued for it can then be sized
// (an X configure event asks for a layout) and call into the window already freed.
#pragma once

namespace ardeno::gtk {

// From now on, every window that is unrealized drops its "compute-size" handler first. Installed
// once per process (later calls do nothing); call it before the first window is made.
void guardToplevelSurfaces();

}  // namespace ardeno::gtk
