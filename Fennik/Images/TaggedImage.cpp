/*
 * Wraps a saved image in a tagged item, whose length is filled in only once the save has
 * succeeded.
 */
#include "Fennik/Images/TaggedImage.h"

#include "Fennik/Images/ImageFiles.h"

error WriteTaggedImage(fCStream* stream, uint32_t tag, CImage* image, const fCString& format)
{
    int64_t lengthPosition = 0;
    error err = BeginTaggedItem(stream, tag, lengthPosition);
    if (!err)
        err = SaveImage(stream, image, format, &gImageSaveSettings);
    return err ? err : EndTaggedItem(stream, lengthPosition);
}
