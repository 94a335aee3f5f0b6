#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"

class fCFPath;
class fCFTypeList;
class fCStream;

// Choosing files through the dialogs, and moving whole contents between streams.
// Dialog results pass through: 0 chosen, 2 cancelled, 24 the dialog failed.

// Runs the open dialog from the path's file reference; the path takes the chosen
// file. 6 when the dialog answers no file, or the path is then not valid.
error ChooseOpenFile(fCFPath& path, fCFTypeList* types);
// Runs the save dialog on the path; 6 when it answers 0 with a path that is not valid.
error ChooseSaveFile(fCFPath& path, fCFTypeList* types);

// Bytes per chunk of CopyStream: a large copy never holds more in memory.
constexpr int64_t kCopyStreamChunk = 262144;

// Copies the source's whole content, from its start, to the target's current
// position, in chunks of kCopyStreamChunk bytes through one buffer. 0, 5 when the
// buffer cannot be had, or the code of the read or write that failed (what was
// written until then stays).
error CopyStream(fCStream& source, fCStream& target);
