#include "Fennik/Widgets/CImWidget.h"

CImWidget::~CImWidget()
{
    if (mImage && !mImage->GetPooled())
        delete mImage;
    if (mImageList && !mImageList->GetPooled())
        delete mImageList;
}
