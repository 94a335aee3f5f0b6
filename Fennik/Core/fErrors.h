/*
 * Numbers the results that functions hand back as an error, with 0 for success so that a plain
 * truth test detects failure.
 */
#pragma once

#include "Fennik/Core/fTypes.h"

enum : error
{
    kNoErr = 0,
    kErrGeneric = 1,
    kErrHandled = 2,
    kErrCompleted = 3,
    kErrCancelled = 4,
    kErrOutOfMemory = 5,
    kErrBadParam = 6,
    kErrBusy = 7,
    kErrInvalidObject = 8,
    kErrFileNotFound = 9,
    kErrNotImplemented = 10,
    kErrPreference = 11,
    kErrOutOfRange = 12,
    kErrOverrun = 13,
    kErrFileOpen = 14,
    kErrStreamClose = 15,
    kErrStreamReadWrite = 16,
    kErrInvalidFile = 17,
    kErrFileExists = 18,
    kErrPathName = 19,
    kErrTextResourceParse = 20,
    kErrResourceWrite = 21,
    kErrResourceNotFound = 22,
    kErrResourceRead = 23,
    kErrObjectCreation = 24,
    kErrDamagedObject = 25,
    kErrBadTaste = 26,
    kErrNetwork = 27,
    kErrNetworkLost = 28,
    kErrDictDuplicateKey = 29,
    kErrDictBadCompare = 30,
    kErrDictKeyMissing = 31,
    // Repeats the highest code, so a code appended to the list must raise it too, along with the
    // range that GetErrorMessage accepts.
    kErrLastCode = 31
};

// The fixed 8-bit message of a result code; a code outside 0..31 gets the message of code 1.
const char* GetErrorMessage(error code);
