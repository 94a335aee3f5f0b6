#include "platform/AppLocation.h"

#include <QString>
#include <limits.h>
#include <unistd.h>

namespace platform {

std::u16string AppFolderForExecutable(std::u16string_view exePath)
{
    if (exePath.empty() || exePath[0] != u'/')
        return {};
    size_t exeSlash = exePath.rfind(u'/');
    // The executable's folder, then its parent: the prefix (empty for the root).
    std::u16string_view binFolder = exePath.substr(0, exeSlash);
    size_t binSlash = binFolder.rfind(u'/');
    if (binSlash == std::u16string_view::npos)
        return {};
    std::u16string folder(binFolder.substr(0, binSlash));
    folder += u"/share/velmora";
    return folder;
}

std::u16string AppFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path)
        return {};
    // File names are bytes; the framework's texts are UTF-16. A name that is not UTF-8
    // could not be rebuilt exactly, so it counts as not found.
    QByteArray bytes(path, qsizetype(n));
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return {};
    return AppFolderForExecutable(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

} // namespace platform
