/*
 * Joins a code's message and an optional detail into one modal alert, while guard objects cover
 * the cursors and the heartbeat and a file-wide flag turns away nested reports.
 */
#include "Fennik/Core/fErrorReporter.h"

#include <string_view>

#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "platform/Alert.h"

namespace {

// Set while a report shows: the alert's own event loop may report again.
int32_t gReporterBusy = 0;

} // namespace

void ReportError(error code, const char* detail)
{
    if (gReporterBusy)
        return;
    gReporterBusy = 1;
    {
        // The inner block destroys these guards, last one first, before the busy flag is cleared.
        CHideAllCursors hideAll;
        CShowSystemCursor showSystem;
        CSuspendHeartbeat suspend;

        fCString text =
            detail ? GetErrorMessage(code) + ("\n" + fCString(detail)) : fCString(GetErrorMessage(code));
        fCString title("Error.");
        platform::ShowAlert(std::u16string_view(title.GetText(), size_t(title.length)),
                            std::u16string_view(text.GetText(), size_t(text.length)));
    }
    gReporterBusy = 0;
}
