#pragma once

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCStaticObject.h"

class CResolveReq;

// Turns host names into addresses for the TCP sockets. One process-wide
// instance keeps the requests that wait for the platform's answer, oldest
// first.
class CResolver : public fCBaseObject
{
public:
    constexpr CResolver() = default;
    CResolver(const CResolver&) = delete;
    CResolver& operator=(const CResolver&) = delete;
    virtual ~CResolver() = default;

    int32_t GetPendingCount() const { return mRequests.GetCount(); }

protected:
    fCArray<CResolveReq*> mRequests; // owned
};

// The process-wide resolver. It is never destroyed, so a socket that cancels
// its requests while the program exits still finds it.
extern constinit fCStaticObject<CResolver> gResolver;
