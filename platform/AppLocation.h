#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where the program is installed. The executable lives in <prefix>/bin/ and its data
// in <prefix>/share/velmora/, whose Resources/ folder holds the resource and string
// files; the build tree has the same layout. <prefix>/share/velmora is the program's
// own folder (what a bundle's contents folder was on the old system).

// The program's own folder for an executable at exePath: the executable's folder's
// parent, then "share/velmora", without a trailing '/'. Empty when exePath is not an
// absolute path inside some folder.
std::u16string AppFolderForExecutable(std::u16string_view exePath);

// The program's own folder for the running process, found from /proc/self/exe; empty
// when the executable's path cannot be read.
std::u16string AppFolder();

} // namespace platform
