/*
 * Holds the application pointer and copies its two folder paths through one helper, which turns a
 * missing application into an empty path.
 */
#include "Fennik/Core/fCAppServices.h"

fCAppServices* gApp = nullptr;

namespace {

error CopyPath(fCString& out, const fCString* path)
{
    if (!path)
        return out.Assign(u"");
    return out.Assign(*path);
}

} // namespace

error GetAppContentsPath(fCString& out)
{
    return CopyPath(out, gApp ? &gApp->ContentsPath() : nullptr);
}

fCString GetAppContentsPath()
{
    fCString out;
    // The error is dropped here; callers that must notice a failed copy use the other overload.
    GetAppContentsPath(out);
    return out;
}

error GetAppFolderPath(fCString& out)
{
    return CopyPath(out, gApp ? &gApp->AppFolderPath() : nullptr);
}

fCString GetAppFolderPath()
{
    fCString out;
    GetAppFolderPath(out);
    return out;
}
