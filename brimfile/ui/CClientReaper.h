// Engines whose command must not be waited for on the main thread: a
// window that goes away while its engine's worker still runs hands the
// engine over here. The reaper asks the command to stop and deletes the
// engine once its command has ended, looking every 0.5 s on the main run
// loop; at the program's end it disconnects what it still holds (which
// waits for the workers) before the program goes. Main thread only.
#pragma once

#include "brimfile/engine/CFtpClient.h"

#include "platform/core/Object.h"

#include <memory>
#include <vector>

namespace platform {
class Timer;
}

namespace brimfile {

class CClientReaper {
public:
    static constexpr double kInterval = 0.5;

    // The application's reaper.
    static CClientReaper& Shared();

    // Takes the engine, stops its command and deletes it when that ended
    // (at once when none runs).
    void Adopt(std::unique_ptr<CFtpClient> client);
    // Deletes the engines whose command has ended.
    void Reap();
    // Disconnects and deletes every engine still held (the program's end).
    void DisconnectAll();
    // Engines still held.
    int Count() const { return static_cast<int>(fClients.size()); }

private:
    std::vector<std::unique_ptr<CFtpClient>> fClients;
    platform::Ref<platform::Timer> fTimer;
};

}   // namespace brimfile
