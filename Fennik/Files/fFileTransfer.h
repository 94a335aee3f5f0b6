#pragma once

#include <cstdint>
#include <functional>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class fCFPath;
class fCFRelative;
class fCFTypeList;
class fCFile;
class fCFolderRef;
class fCMemFile;
class fCStream;

// Opening files (through the dialogs when no path is known yet), and moving whole
// contents between files, memory streams and folders. Access modes are fCFile's:
// 0 read and write, 1 read, 2 write emptied, 3 write; 0 and 2 create a missing file.
// Dialog results pass through: 0 chosen, kErrHandled cancelled, kErrObjectCreation the
// dialog failed.

// ---- opening a file stream ------------------------------------------------------------

// kErrBadParam for a relative path that is not valid; else what fCFile::OpenRelative
// answers.
error OpenRelativeFile(fCFile& file, const fCFRelative& path, int32_t access);
// The relative path of a text, relative to the contents folder (base 0) or the given base.
error OpenRelativeFileAtPath(fCFile& file, const fCString& path, int32_t access);
error OpenFileAtPath(fCFile& file, const fCString& path, int32_t access, int32_t base);
// Asks for the file with the open dialog when the path is empty, then opens it.
error ChooseAndOpenFile(fCFile& file, fCFPath& path, fCFTypeList* types, int32_t access);
// Asks for the file with the save dialog when the path is empty, then opens it.
error OpenFileForSave(fCFile& file, fCFPath& path, fCFTypeList* types, int32_t access);

// ---- choosing -------------------------------------------------------------------------

// Runs the open dialog from the path's file reference; the path takes the chosen
// file. kErrBadParam when the dialog answers no file, or the path is then not valid.
error ChooseOpenFile(fCFPath& path, fCFTypeList* types);
// Runs the save dialog on the path; kErrBadParam when it answers 0 with a path that is
// not valid.
error ChooseSaveFile(fCFPath& path, fCFTypeList* types);
// Runs the choose-folder dialog: 0 with the folder set, kErrHandled when nothing was
// chosen, kErrObjectCreation when the dialog failed or its answer could not be used.
error ChooseFolder(fCFolderRef& folder);

// ---- memory streams -------------------------------------------------------------------

// Appends the bytes of an open file, from its position to its end, after the memory
// stream's data; the stream's position stays. Its size grows by the bytes read.
// kErrBadParam for no file or a closed one; kErrOutOfMemory when the stream cannot
// grow; 0 for an empty file.
error LoadMemFile(fCMemFile& memory, fCFile* file);
// The same from the file a path names, opened for reading: kErrBadParam for a null or
// empty path.
error LoadMemFile(fCMemFile& memory, const fCFRelative* path);
error LoadMemFile(fCMemFile& memory, const fCFPath* path);
// The file of a text relative to the contents folder: kErrObjectCreation for an empty
// text.
error LoadMemFileAtPath(fCMemFile& memory, const fCString& path);
// Writes the memory stream's data (its first GetSize bytes) at the file's position.
// A closed file is reported to the user and answers kErrBadParam.
error SaveMemFile(fCMemFile& memory, fCFile& file);
// The same into the file a relative path names: a new file written beside it and, once
// complete and on disk, renamed over it (platform/DurableSave.h), so a failure leaves
// the old file. kErrInvalidFile when the new file cannot be made, kErrStreamReadWrite
// when writing fails.
error SaveMemFile(fCMemFile& memory, const fCFRelative& path);
// The same for a text relative to the contents folder; a text that cannot be a path
// is reported to the user.
error SaveMemFileAtPath(fCMemFile& memory, const fCString& path);

// ---- transfers ------------------------------------------------------------------------

// Bytes per chunk of CopyStream: a large copy never holds more in memory.
constexpr int64_t kCopyStreamChunk = 262144;

// Copies the source's whole content, from its start, to the target's current position,
// in chunks of kCopyStreamChunk bytes through one buffer. 0, kErrOutOfMemory when the
// buffer cannot be had, or the code of the read or write that failed (what was written
// until then stays).
error CopyStream(fCStream& source, fCStream& target);

// Saves the file a path names through a new file beside it (platform/DurableSave.h):
// write gets a file stream on the new file; once it answers 0 and the stream is closed,
// the file is flushed to disk and renamed over the old one, and the folder flushed. A
// link at the path keeps pointing at its file, which is replaced, unless replaceLink is
// set: then the link itself is replaced. 0; kErrBadParam for an empty path;
// kErrInvalidFile when the new file cannot be made (a missing folder, a folder at the
// path); the code of write or of closing the stream; kErrStreamReadWrite when the
// rename or a flush fails. No new file is left behind, and the old file stays as it was
// on every failure but a failed flush of the folder after the rename.
error SaveFileDurably(const fCString& path, bool replaceLink, const std::function<error(fCStream&)>& write);

// Copies every file of the source folder into the target folder (data only, an existing
// file or link of the same name replaced through a durable save, never written
// through), and with `recursive` every sub-folder. A link is copied as the file it
// names; a link to a folder is not followed, and the target folder is never copied into
// itself. 0 (also for a source that does not exist), kErrGeneric for a source that is
// not valid, kErrObjectCreation when a reference inside the target cannot be made; the
// first failure stops the copy and what was copied stays.
error CopyFolderContents(const fCFolderRef& source, const fCFolderRef& target, int32_t recursive);
