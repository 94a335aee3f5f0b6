#pragma once

namespace platform {

// The process's font library (FreeType). The application object starts it when it
// is made and stops it when it goes; the text code of the platform layer uses it
// while it runs.

// True when the library runs, also when it was running already; false when it
// cannot be started.
bool StartFontLibrary();
// Ends the library when it runs.
void StopFontLibrary();
bool IsFontLibraryRunning();

} // namespace platform
