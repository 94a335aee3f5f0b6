/*
 * Fills a dialog's type list with the read-write group and all images, the latter selected and
 * named from the text table.
 */
#include "panes/PictureTypes.h"

#include "Fennik/Files/fCFTypeList.h"
#include "painting/document/DocumentText.h"

namespace {

constexpr uint32_t kStrPictures = 3000000007;

} // namespace

void MakePictureTypeList(fCFTypeList& list)
{
    list.AddType(kFileTypeReadWriteGroup);
    list.AddTypes(kFileTypeAllImages);
    list.SetSelectedType(kFileTypeAllImages);
    list.mAllImagesName = DocumentText(kStrPictures, u"Pictures");
}
