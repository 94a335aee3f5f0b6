#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

// The alerts of the commands that read and write the user's files (a picture opened
// as a painting or as the tracing picture, Save, Save As, Export, the swatch files):
// each is titled by the code that tells why (the application's alert: text 110000 +
// code) and its detail says what failed, then why where the title alone cannot.

// Why a failure happened, beside its code.
enum class eFileCause
{
    kNone,
    kDialog,         // the file dialog could not be shown
    kFolderGone,     // the folder the file was to go in is not there
    kDiskFull,       // no room left on the disk (or the user's quota is used up)
    kDiskReadOnly,   // the disk is mounted read-only
    kFolderReadOnly, // the folder is the user's but without write permission
    kNoPermission,   // the folder is not the user's to write in
    kNotAPicture,    // no reader takes the file, or it is damaged
};

struct sFileFailure
{
    error code = kNoErr;
    eFileCause cause = eFileCause::kNone;
};

// The string ids of the sentences that give a cause.
enum : uint32_t
{
    kStrBmpTooLarge = 3000002452,
    kStrCauseDialog = 3000002453,
    kStrCauseFolderGone = 3000002454,
    kStrCauseDiskFull = 3000002455,
    kStrCauseDiskReadOnly = 3000002456,
    kStrCauseFolderReadOnly = 3000002457,
    kStrCauseNoPermission = 3000002458,
    kStrCauseNotAPicture = 3000002459,
};

// Forgets the failures of writes before: call it before a save whose failure may be
// told with WriteFailure.
void ForgetWriteFailures();

// A picture that did not load, by the loader's cause (sImageLoadBounds::cause):
// kErrInvalidFile, no picture read here or a damaged one, gets its sentence.
sFileFailure PictureLoadFailure(error cause);

// A file dialog that answered err: kErrObjectCreation, the dialog could not be shown.
sFileFailure DialogFailure(error err);

// A write of the file at path that answered err, told as the system told it: the
// error number of the first write that failed since platform::ResetWriteFailure (the
// caller resets it before the save), else what a look at the folder finds (gone, not
// ours, read-only). A folder that is gone is kErrPathName; a full or read-only disk
// and a folder that cannot be written in are kErrStreamReadWrite with their cause; so
// is a new file that could not be made (kErrInvalidFile from the save: nothing is
// damaged). Other codes (memory, a cancel) stay as they are.
sFileFailure WriteFailure(error err, const fCString& path);

// A read of the file at path that answered err: nothing there is kErrFileNotFound,
// something there that did not open to read kErrFileOpen (fCFile answers
// kErrInvalidFile and kErrStreamReadWrite for those); other codes stay.
sFileFailure OpenFailure(error err, const fCString& path);

// The detail: what failed (the text of whatId, fallback when the table lacks it),
// then the cause's sentence when there is one.
fCString FailureDetail(const sFileFailure& failure, uint32_t whatId, const char16_t* fallback);

// Shows the failure through the application's alert. Nothing for kNoErr, kErrHandled
// (cancelled or told already) and kErrCancelled.
void ShowFileFailure(const sFileFailure& failure, uint32_t whatId, const char16_t* fallback);

// The refusal of a picture for its size: more pixels than pixelBound (0: not refused
// for its pixels), named with its size and the bound in megapixels: as the bound of
// its format's reader when boundFormat names one ("A BMP file of more than ..."), else
// by the text of tooLargeId; or a need of more bytes than are free, named with its
// size, the need and the memory free. False, showing nothing, when it was neither.
bool ShowPictureSizeRefusal(int32_t width, int32_t height, int64_t needBytes, int64_t freeBytes,
                            int64_t pixelBound, const fCString& boundFormat, uint32_t tooLargeId,
                            const char16_t* tooLargeFallback);
