#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFolderRef.h"

// The file-system operations of the framework, as free functions over path objects and
// path texts. Each operation on one file comes for a file reference and for a relative
// path, with the same behaviour. A path text with a base code names a relative path
// (fCFRelative). Results: 0, kErrBadParam a failed copy or move, kErrFileNotFound an
// item the system cannot open, kErrStreamReadWrite a failed removal, kErrObjectCreation
// a folder not found or not created; the existence tests answer true or false. Nothing
// here shows a message.

// ---- special folders ------------------------------------------------------------------
//
// The user's folders by the XDG rules: 0 with the folder reference set, or
// kErrObjectCreation with it unchanged. The preferences ($XDG_CONFIG_HOME) and
// application-support ($XDG_DATA_HOME) folders are created when missing, as those rules
// ask; a missing documents or music folder answers kErrObjectCreation.
error GetDocumentsFolder(fCFolderRef& folder);
error GetPreferencesFolder(fCFolderRef& folder);
error GetApplicationSupportFolder(fCFolderRef& folder);
error GetMusicFolder(fCFolderRef& folder);
// A folder private to this run of the program (mode 0700), for temporary files such
// as the undo steps; it goes, with everything in it, when the program ends.
error GetTemporaryFolder(fCFolderRef& folder);

// ---- existence (a file and a folder alike) ----------------------------------------------
bool FileExists(const fCFRef& file);
bool FileExistsRelative(const fCFRelative& file);
bool FolderExists(const fCBasePath& folder);
bool FileExistsAtPath(const fCString& path, int32_t base);
// A folder at a program text (':' separates folders) inside the contents folder, or,
// with the flag set, inside the folder that holds it.
bool AppFolderExists(const fCString& path, int32_t useAppFolder);

// ---- deleting -------------------------------------------------------------------------
//
// Each removes one file or link (never what a link points to): 0, also when nothing is
// there; kErrStreamReadWrite when the removal fails or a folder is at the path, which
// is never removed here.
error DeletePath(const fCString& path);
error DeleteFile(const fCFRef& file);
error DeleteFileRelative(const fCFRelative& file);
// The file at a path text relative to the contents folder.
error DeleteFileAtPath(const fCString& path);
// The file of a name inside the folder; kErrStreamReadWrite also for a name that is not
// one item.
error DeleteFileInFolder(const fCFolderRef& folder, const fCString& name);
// Removes a folder of the program's own (the temporary folder, a cache) with everything
// in it, never following a link: 0, also when nothing is there; kErrStreamReadWrite
// when something cannot be removed, and for the root folder or a path that is not a
// folder.
error DeleteFolderTree(const fCFolderRef& folder);

// ---- copying and moving ---------------------------------------------------------------
//
// A copy goes through a temporary file beside the target; with failIfExists an
// existing target is never touched. A move never replaces its target.
error CopyPath(const fCString& source, const fCString& target, int32_t failIfExists);
error MovePath(const fCString& source, const fCString& target);
error CopyFile(const fCFRef& source, const fCFRef& target, int32_t failIfExists);
error CopyFile(const fCFRelative& source, const fCFRelative& target, int32_t failIfExists);
error MoveFile(const fCFRef& source, const fCFRef& target);
error MoveFile(const fCFRelative& source, const fCFRelative& target);
// Into the folder under the source's own name.
error CopyFileToFolder(const fCFRef& source, const fCBasePath& folder, int32_t failIfExists);
error CopyFileToFolder(const fCFRelative& source, const fCBasePath& folder, int32_t failIfExists);
// Into the folder under the new name, or the source's own name when it is empty. A new
// name that is not one item (IsSingleComponentName) answers kErrBadParam and moves
// nothing.
error MoveFileToFolder(const fCFRef& source, const fCBasePath& folder, const fCString& newName);
error MoveFileToFolder(const fCFRelative& source, const fCBasePath& folder, const fCString& newName);

// ---- folders --------------------------------------------------------------------------
//
// Creates exactly one folder, whose parent must exist: 0 when it exists or was made;
// kErrObjectCreation otherwise, also when a file is in its place. fCFolderRef::Create
// also makes the missing parents.
error CreateFolder(const fCFolderRef& folder);
error CreateFolderAtPath(const fCString& path, int32_t base);
// Appends a new file reference for each file and a new folder reference for each
// sub-folder (or, with folders null, a file reference for it too), sorted by name,
// hidden entries included, sub-folders not entered; a link counts as a file. The
// arrays are appended to and own nothing: the caller deletes the objects. Always 0.
error GetFolderContents(const fCBasePath& folder, fCArray<fCFRef*>* files, fCArray<fCFolderRef*>* folders);

// ---- opening with the system ----------------------------------------------------------
//
// Each opens an existing item with the user's default application for it: 0, or 9
// when nothing is at the path or the desktop cannot open it. The text arguments are
// not read.
error LaunchDocumentPath(const fCString& path, const fCString& unused);
error LaunchDocument(const fCFPath& file, const fCString& unused);
error LaunchPath(const fCBasePath& item);
error LaunchFile(const fCFPath& file, const fCString& unused);
// Opens a web address in the user's browser, or a local file URL with its application.
// Only http, https and file URLs are opened; anything else answers kErrFileNotFound.
error OpenURL(const fCString& url);
