// Feeds arbitrary bytes to the updater's file-data list parser as a received list.
// A crash, an entry kept whose target could leave the data folder, more entries than
// the list's cap, or anything kept of a refused list is a finding.
#include <cstdint>

#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "update/CVLUTransferManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    CVLUTransferManager manager;
    manager.SetDataFolder(u"/nonexistent-velmora-data");
    fCMemFile body;
    if (size > 0)
        body.WriteBytes(data, int64_t(size));
    const error result = manager.ParseFileList(body);
    for (int32_t i = 0; i < manager.mReceivedList.GetCount(); ++i)
        Check(manager.mReceivedList[i].IsSafeTarget());
    Check(manager.mReceivedList.GetCount() <= CVLUTransferManager::kFileListEntryLimit);
    if (result == kNoErr)
        Check(manager.mReceivedListCopy.count == size);
    else
        Check(manager.mReceivedList.GetCount() == 0 && manager.mExtraLines.GetCount() == 0);
    return 0;
}
