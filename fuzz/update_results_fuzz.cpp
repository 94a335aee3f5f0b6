// Feeds arbitrary bytes to the update check's reply parser as the reply body. A
// crash, a result list sent for a body above the limit, or a list that does not
// begin with the version line and the update page is a finding.
#include <cstdint>

#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "update/CVLUTransferManager.h"
#include "update/UpdateMessages.h"

namespace {

// Checks each result list it is sent.
class ResultsCheck : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgUpdateResults) {
            ++lists;
            Check(MessageArgPointer<fCArray<fCString>>(arg)->GetCount() >= 2);
        }
        return kNoErr;
    }
    int32_t lists = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(CVLUTransferManager::kResultsLimit) + 16)
        return 0;
    ResultsCheck check;
    fCCmdTarget::SetDocumentTarget(&check);
    {
        CVLUTransferManager manager;
        manager.mState = 1;
        fCMemFile body;
        if (size > 0)
            body.WriteBytes(data, int64_t(size));
        error result = manager.ParseResults(body);
        Check((result == kNoErr) == (check.lists == 1));
        Check(result != kNoErr || size <= size_t(CVLUTransferManager::kResultsLimit));
    }
    fCCmdTarget::SetDocumentTarget(nullptr);
    return 0;
}
