/*
 * Turns host names into IPv4 addresses, either at once or through a table of numbered pending
 * lookups. An asynchronous lookup enters the table first, then is queued as a local refusal or
 * handed to QHostInfo; both ways return through the event loop to Answer, which removes the entry
 * and calls its callback. The table is shared state without a lock, so calls belong on the main
 * thread.
 */
#include "platform/HostLookup.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <unordered_map>

namespace platform {

namespace {

struct PendingLookup
{
    int32_t qtLookup = -1; // -1 while the answer is a local refusal
    HostLookupDone done = nullptr;
    void* context = nullptr;
};

// The lookups that wait for an answer, by our number; an answer whose number is not
// here (cancelled) is dropped.
class LookupTable
{
public:
    static LookupTable& Get()
    {
        static LookupTable table;
        // The table outlives the application object, its context does not: after End, the next use
        // makes a new context and registers the post routine again.
        if (!table.mContext) {
            table.mContext = new QObject;
            qAddPostRoutine(&LookupTable::End);
        }
        return table;
    }

    int32_t Add(const PendingLookup& lookup)
    {
        if (++mNext <= 0)
            mNext = 1;
        mPending[mNext] = lookup;
        return mNext;
    }

    void Answer(int32_t id, const std::vector<uint32_t>& addresses)
    {
        auto it = mPending.find(id);
        if (it == mPending.end())
            return;
        // Copied and erased before the call, because the callback may start or cancel lookups and
        // so change the map.
        PendingLookup lookup = it->second;
        mPending.erase(it);
        if (lookup.done)
            lookup.done(lookup.context, id, addresses);
    }

    // A lookup that is running is left to finish and its answer dropped: Qt's
    // abortHostLookup loses the lookup's callback object (Qt 6.4).
    void Cancel(int32_t id)
    {
        auto it = mPending.find(id);
        if (it == mPending.end())
            return;
        // A running lookup keeps its entry, without a callback, and stays in Count until Answer
        // erases it; a local refusal goes at once, and its queued Answer finds nothing.
        if (it->second.qtLookup >= 0)
            it->second.done = nullptr;
        else
            mPending.erase(it);
    }

    int32_t Count() const { return int32_t(mPending.size()); }

    PendingLookup* Find(int32_t id)
    {
        auto it = mPending.find(id);
        return it == mPending.end() ? nullptr : &it->second;
    }

    QObject* Context() const { return mContext; }

private:
    static void End()
    {
        LookupTable& table = Get();
        for (auto& entry : table.mPending) {
            if (entry.second.qtLookup >= 0)
                QHostInfo::abortHostLookup(entry.second.qtLookup);
        }
        table.mPending.clear();
        delete table.mContext;
        table.mContext = nullptr;
    }

    QObject* mContext = nullptr;
    int32_t mNext = 0;
    std::unordered_map<int32_t, PendingLookup> mPending;
};

// Names that no resolver may answer (the reserved top-level name "invalid").
bool IsReservedInvalid(const QString& name)
{
    QString n = name.toLower();
    // Trailing dots are dropped first: "Host.INVALID." becomes "host.invalid" and matches, while
    // "notinvalid" has no dot before the suffix and does not.
    while (n.endsWith(u'.'))
        n.chop(1);
    return n == u"invalid" || n.endsWith(u".invalid");
}

std::vector<uint32_t> IPv4Addresses(const QHostInfo& info)
{
    std::vector<uint32_t> addresses;
    if (info.error() != QHostInfo::NoError)
        return addresses;
    for (const QHostAddress& address : info.addresses()) {
        bool ok = false;
        uint32_t v4 = address.toIPv4Address(&ok);
        if (ok && v4 != 0)
            addresses.push_back(v4);
    }
    return addresses;
}

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

int32_t StartHostLookup(const std::u16string& name, HostLookupDone done, void* context)
{
    if (!QCoreApplication::instance() || !done)
        return 0;
    LookupTable& table = LookupTable::Get();
    int32_t id = table.Add({-1, done, context});
    QString qname = ToQString(name);
    if (qname.isEmpty() || IsReservedInvalid(qname)) {
        // Queued, so that the refusal reaches done only after the caller has its number, as a real
        // answer does.
        QMetaObject::invokeMethod(
            table.Context(), [id] { LookupTable::Get().Answer(id, {}); }, Qt::QueuedConnection);
        return id;
    }
    int32_t qtLookup = QHostInfo::lookupHost(qname, table.Context(), [id](const QHostInfo& info) {
        LookupTable::Get().Answer(id, IPv4Addresses(info));
    });
    // Until this is set, Cancel takes the lookup for a local refusal.
    if (PendingLookup* pending = table.Find(id))
        pending->qtLookup = qtLookup;
    return id;
}

void CancelHostLookup(int32_t lookup)
{
    if (QCoreApplication::instance())
        LookupTable::Get().Cancel(lookup);
}

int32_t RunningHostLookups()
{
    return QCoreApplication::instance() ? LookupTable::Get().Count() : 0;
}

// Blocks the calling thread and bypasses the table; address is written only on success.
bool LookupHostNow(const std::u16string& name, uint32_t& address)
{
    QString qname = ToQString(name);
    if (qname.isEmpty() || IsReservedInvalid(qname))
        return false;
    std::vector<uint32_t> addresses = IPv4Addresses(QHostInfo::fromName(qname));
    if (addresses.empty())
        return false;
    address = addresses.front();
    return true;
}

} // namespace platform
