#pragma once

#include <cstdint>

#include "Fennik/Core/fTypes.h"

class CStaticWidget;
class CWidget;

// What the panes that show while an operation holds the main thread share (the
// progress pane and the busy pane): a frozen picture of the window laid under the
// pane, and the event-loop passes that get the window drawn.

// Event-loop passes after each change of such a pane.
constexpr int32_t kBusyEventPasses = 100;

// A full-window picture of the window root's content, added to the window root
// (no update) and captured; the pane's own Show brings the pane in front of it.
// Null when there is no window root or it cannot be made or added (the pane then
// shows without one).
CStaticWidget* TakeWindowSnapshot();
// Removes the snapshot from its parent and deletes it (or deletes it when it has
// no parent); snapshot becomes null. Nothing for null.
void DropWindowSnapshot(CStaticWidget*& snapshot);
// The platform's event loop without user input, kBusyEventPasses times: timers and
// repaints run, keys, clicks and menu commands wait until the operation is over,
// so none of them can start a second document command inside the first.
void RunBusyEventPasses();
// Copies the window root's changed areas to the screen even while an operation holds
// the window's blits back (CBlitLock): the pane showing over its snapshot, or the
// window once the pane is gone, must reach the screen while the operation still
// runs. What the operation changes underneath stays hidden by the snapshot.
void UpdateThroughBlitLock();
// The root key proc of such panes: every key is taken and ignored.
error TakeEveryKey(void* user, CWidget* widget, CWidget*& out, int32_t key);
