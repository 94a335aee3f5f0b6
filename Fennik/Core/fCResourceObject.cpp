/*
 * Supplies the resource base's out-of-line virtual, which returns a fixed 0.7.
 */
#include "Fennik/Core/fCResourceObject.h"

float fCResourceObject::GetFloatConstant()
{
    return 0.7f;
}
