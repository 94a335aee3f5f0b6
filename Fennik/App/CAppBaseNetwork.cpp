/*
 * Keeps the program's listening sockets and its connections in two lists that own them, and
 * answers callers by port or by serial number instead of by pointer. A socket that is no longer
 * wanted is only marked finished; PollSockets polls both lists and then deletes the marked ones,
 * so nothing leaves a list while it is being walked. Both connect calls go through NewConnection,
 * which lists and numbers a socket before it tries to connect.
 */
#include "Fennik/App/CAppBase.h"
#include "Fennik/Network/CTCPAppSocket.h"

namespace {

// The process-wide connection serial numbers, from 1.
int32_t gNextConnectionSerial = 1;

CTCPAppSocket* FindListener(const fCArray<CTCPAppSocket*>& listeners, uint16_t port)
{
    for (CTCPAppSocket* listener : listeners) {
        if (listener->GetPort() == port)
            return listener;
    }
    return nullptr;
}

// Clearing the port hides the listener from a search for its old port, so a new listener can be
// listed under that port while this one waits for PollSockets to delete it.
void Retire(CTCPAppSocket* listener)
{
    listener->Disconnect();
    listener->SetFinished(1);
    listener->SetPort(0);
}

// Removes and deletes the finished sockets, keeping the others' order.
void DeleteFinished(fCArray<CTCPAppSocket*>& sockets)
{
    // Compacts in place: with A, a finished B and C, C moves to slot 1, kept ends at 2 and the one
    // slot from index 2 on is cut off. kept never passes i, so no unread entry is overwritten.
    int32_t kept = 0;
    for (int32_t i = 0; i < sockets.GetCount(); ++i) {
        if (sockets[i]->IsFinished())
            delete sockets[i];
        else
            sockets[kept++] = sockets[i];
    }
    sockets.RemoveAt(kept, sockets.GetCount() - kept);
}

void DeleteAll(fCArray<CTCPAppSocket*>& sockets)
{
    for (CTCPAppSocket* socket : sockets)
        delete socket;
    sockets.RemoveAll();
}

// Appends to whatever records already holds; the array is not emptied first.
template <typename Keep>
error AppendRecords(const fCArray<CTCPAppSocket*>& sockets, fCArray<PipeConnection>& records, Keep keep)
{
    for (CTCPAppSocket* socket : sockets) {
        if (keep(socket))
            records.Add(socket->GetConnection());
    }
    return kNoErr;
}

} // namespace

void CAppBase::EnableNetworking()
{
    mSocketPolling = 1;
    if (!mNetworkStarted) {
        InitOpenTransport();
        mNetworkStarted = 1;
    }
}

error CAppBase::ListenOnPort(uint16_t port, uint32_t host)
{
    EnableNetworking();
    if (port != 0) {
        if (CTCPAppSocket* old = FindListener(mListeners, port))
            Retire(old);
    }
    auto* listener = new CTCPAppSocket;
    if (!listener)
        return kErrObjectCreation;
    error result = listener->OpenListener(port);
    if (result == kNoErr)
        result = listener->Bind(port, host);
    if (result == kNoErr)
        result = listener->SetListening();
    // A request for port 0 leaves the choice to the system. The chosen port is recorded so that
    // FindListener, and with it StopListening, can find this listener later.
    if (result == kNoErr && port == 0)
        listener->SetPort(listener->GetLocalPort());
    // The list owns the listener once Add succeeds. Until then each failure skips the remaining
    // steps and ends at the delete below.
    if (result == kNoErr && mListeners.Add(listener) != kNoErr)
        result = kErrOutOfMemory;
    if (result != kNoErr)
        delete listener;
    return result;
}

int32_t CAppBase::StopListening(uint16_t port)
{
    CTCPAppSocket* listener = FindListener(mListeners, port);
    if (!listener)
        return 1;
    Retire(listener);
    return 0;
}

// The list takes the socket only on success. After a failure the caller still owns it, and no
// serial number has been used up.
error CAppBase::AddConnection(CTCPAppSocket* socket)
{
    if (mConnections.Add(socket) != kNoErr)
        return kErrOutOfMemory;
    socket->SetSerial(gNextConnectionSerial++);
    return kNoErr;
}

void CAppBase::AddIncomingConnection(CTCPAppSocket* socket)
{
    if (AddConnection(socket) != kNoErr) {
        delete socket;
        return;
    }
    PipeConnection record = socket->GetConnection();
    // The program sees a copy of the connection's record. Its answer 1 marks the socket finished,
    // and the next clean-up in PollSockets deletes it.
    if (OnConnectionAccepted(&record) == 1)
        socket->SetFinished(1);
}

CTCPAppSocket* CAppBase::NewConnection()
{
    auto* socket = new CTCPAppSocket;
    if (!socket)
        return nullptr;
    if (AddConnection(socket) != kNoErr) {
        delete socket;
        return nullptr;
    }
    return socket;
}

error CAppBase::ConnectToAddress(int32_t* serial, uint32_t address, uint16_t port)
{
    EnableNetworking();
    CTCPAppSocket* socket = NewConnection();
    if (!socket)
        return kErrObjectCreation;
    error result = socket->ConnectToAddress(address, port);
    if (result == kNoErr)
        *serial = socket->GetSerial();
    else
        socket->SetFinished(1);
    return result;
}

error CAppBase::ConnectToHost(int32_t* serial, const fCString& host)
{
    EnableNetworking();
    CTCPAppSocket* socket = NewConnection();
    if (!socket)
        return kErrObjectCreation;
    error result = socket->ConnectToHost(host);
    if (result == kNoErr)
        *serial = socket->GetSerial();
    else
        socket->SetFinished(1);
    return result;
}

error CAppBase::ListConnections(fCArray<PipeConnection>& records)
{
    return AppendRecords(mConnections, records, [](CTCPAppSocket*) { return true; });
}

error CAppBase::ListOpenedConnections(fCArray<PipeConnection>& records)
{
    return AppendRecords(mConnections, records, [](CTCPAppSocket* s) { return !s->IsAccepted(); });
}

error CAppBase::ListAcceptedConnections(fCArray<PipeConnection>& records)
{
    return AppendRecords(mConnections, records, [](CTCPAppSocket* s) { return s->IsAccepted() != 0; });
}

// Finished sockets are not skipped in the search; they match until PollSockets deletes them. An
// unknown serial answers kErrBadParam.
error CAppBase::SendPipeMessage(int32_t serial, uint32_t id, fCMemFile* payload)
{
    for (CTCPAppSocket* socket : mConnections) {
        if (socket->GetSerial() == serial)
            return socket->QueueMessage(id, payload);
    }
    return kErrBadParam;
}

void CAppBase::PollSockets()
{
    // Counts are read again each turn: a poll may add connections.
    for (int32_t i = 0; i < mListeners.GetCount(); ++i)
        mListeners[i]->Poll();
    for (int32_t i = 0; i < mConnections.GetCount(); ++i)
        mConnections[i]->Poll();
    // Deleting waits until both walks are over, because removing entries during a walk would shift
    // the indices it relies on.
    DeleteFinished(mListeners);
    DeleteFinished(mConnections);
}

void CAppBase::DeleteAllSockets()
{
    DeleteAll(mListeners);
    DeleteAll(mConnections);
}
