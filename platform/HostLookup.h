#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The platform's host-name resolution (Qt's QHostInfo): asynchronous lookups that
// answer on the main thread through the event loop, and a blocking one. Only IPv4
// answers are kept (host order: 10.0.0.1 is 0x0A000001). Names under the reserved
// top-level name "invalid" fail at once without asking anyone.
namespace platform {

// Receives a lookup's answer: the IPv4 addresses in the system's order, none when the
// name did not resolve.
using HostLookupDone = void (*)(void* context, int32_t lookup, const std::vector<uint32_t>& addresses);

// Starts resolving name (UTF-16); the answer comes to done from the event loop, never
// from inside this call. A lookup number (> 0), or 0 when no lookup can start (no
// platform application).
int32_t StartHostLookup(const std::u16string& name, HostLookupDone done, void* context);
// The lookup's answer never comes. Unknown or finished lookups are ignored. A lookup
// already asked of the system runs on to its end, its answer dropped.
void CancelHostLookup(int32_t lookup);
// The lookups whose answer has not yet come, cancelled ones included.
int32_t RunningHostLookups();
// Resolves name now, waiting for the answer: true with the first IPv4 address.
bool LookupHostNow(const std::u16string& name, uint32_t& address);

} // namespace platform
