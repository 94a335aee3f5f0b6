#pragma once

#include <string>

// The user's special folders, by the XDG rules of the Linux desktop.
namespace platform {

enum class SpecialFolder
{
    kDocuments,          // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
    kMusic,              // XDG_MUSIC_DIR, else ~/Music
    kPreferences,        // $XDG_CONFIG_HOME, else ~/.config
    kApplicationSupport, // $XDG_DATA_HOME, else ~/.local/share
    kTemporary           // a private folder of this run, removed when the program ends
};

// The folder's absolute path (no '/' at its end unless it is the root), read afresh
// from the environment on every call. The preferences and application-support folders
// are created (mode 0700, with their parents) when missing, as the XDG rules ask; the
// temporary folder is made (0700) on the first request. False when the folder cannot
// be found or made, and for a documents or music folder that does not exist: no other
// folder is created.
bool FindSpecialFolder(SpecialFolder which, std::u16string& path);

} // namespace platform
