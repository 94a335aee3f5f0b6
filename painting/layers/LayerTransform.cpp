#include "painting/layers/LayerTransform.h"

#include "Fennik/Files/fCStream.h"

error WriteLayerTransform(fCStream& stream, const sLayerTransform& t)
{
    error err = stream.WriteFloat(t.rotation);
    if (!err)
        err = stream.WriteFloat(t.scale);
    if (!err)
        err = stream.WriteLong(t.offset.x);
    if (!err)
        err = stream.WriteLong(t.offset.y);
    if (!err)
        err = stream.WriteLong(t.flags);
    if (!err)
        err = stream.WriteLong(t.spare);
    return err;
}

error ReadLayerTransform(fCStream& stream, sLayerTransform& t)
{
    error err = stream.ReadFloat(t.rotation);
    if (!err)
        err = stream.ReadFloat(t.scale);
    if (!err)
        err = stream.ReadLong(t.offset.x);
    if (!err)
        err = stream.ReadLong(t.offset.y);
    if (!err)
        err = stream.ReadLong(t.flags);
    if (!err)
        err = stream.ReadLong(t.spare);
    return err;
}
