/*
 * Holds handed-over engines in one list swept by a repeating timer; Adopt starts the timer when an
 * engine stays behind, and whichever of Reap or DisconnectAll empties the list drops it.
 */
#include "brimfile/ui/CClientReaper.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

#include <algorithm>

namespace brimfile {

CClientReaper& CClientReaper::Shared() {
    static CClientReaper reaper;
    return reaper;
}

void CClientReaper::Adopt(std::unique_ptr<CFtpClient> client) {
    if (!client) return;
    client->AbortTransmission();
    fClients.push_back(std::move(client));
    Reap();
    // The sweep above may already have deleted the new engine, and a timer may still be running
    // for earlier ones.
    if (!fClients.empty() && !fTimer)
        fTimer = platform::Timer::schedule(
            kInterval, true, [this](platform::Timer&) { Reap(); }, platform::RunLoop::kCommonModes);
}

void CClientReaper::Reap() {
    // Only an engine whose command has ended is deleted: its destructor
    // then has no worker to wait for.
    std::erase_if(fClients, [](const std::unique_ptr<CFtpClient>& c) { return c->CommandFinished(); });
    if (fClients.empty() && fTimer) {
        fTimer->invalidate();
        fTimer.reset();
    }
}

void CClientReaper::DisconnectAll() {
    // Every engine is disconnected before the first one is destroyed.
    for (auto& client : fClients) client->Disconnect();
    fClients.clear();
    if (fTimer) {
        fTimer->invalidate();
        fTimer.reset();
    }
}

}   // namespace brimfile
