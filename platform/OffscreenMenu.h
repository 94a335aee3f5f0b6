#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The toolkit's own popup menus, built and shown once for measuring: the benchmark
// of the in-window popups opens the same entries this way beside them. Under the
// offscreen platform nothing reaches a real screen.
namespace platform {

struct OffscreenMenuEntry
{
    std::u16string title;
    std::u16string shortcut; // the label in the shortcut column; empty: none
    int32_t submenu = -1;    // the index of the menu the entry opens; -1: none
    bool separator = false;
    bool enabled = true;
    bool checked = false;
};
using OffscreenMenu = std::vector<OffscreenMenuEntry>;

// Builds every menu (menus[0] the one that opens, the others hung under the entries
// that name them), opens the first at (x, y) on the screen, paints it once, closes it
// and deletes everything built. False without the platform application, without
// menus, for a submenu index out of range or naming menu 0, or when the menu did not
// paint.
bool ShowMenuOnceOffscreen(const std::vector<OffscreenMenu>& menus, int32_t x, int32_t y);

} // namespace platform
