#pragma once

#include <cstdint>

#include "Fennik/Core/fErrors.h"

class CASMemFile;
class CTCPAppSocket;

// The record that names a data-pipe connection to the application: its serial number
// and the peer's IPv4 address.
struct PipeConnection
{
    int32_t serial = -1;
    uint32_t host = 0;
};

// What the data pipes need of the application above them: a home for the connections
// a listener accepts, and the messages that arrive. The application object implements
// it and publishes it as gPipeHost for its lifetime; without a host an accepted
// connection is closed at once and messages are dropped (answer 0).
class CPipeHost
{
public:
    // Takes over a connection accepted by a listening pipe (accepted flag set).
    virtual void AddIncomingConnection(CTCPAppSocket* socket) = 0;
    // A complete message; the payload, rewound, belongs to the pipe and is read during
    // the call. A non-zero answer is returned from the pipe's read.
    virtual error OnPipeMessage(const PipeConnection& connection, uint32_t id, CASMemFile* payload) = 0;

protected:
    ~CPipeHost() = default;
};

extern CPipeHost* gPipeHost;
