// The site editor: a modal dialog over a working copy of one site (name,
// address, user, password and, in its advanced part, account, folders,
// passive mode, proxy, Unicode names and keep-alive). It fills in an
// anonymous log-in, and checks whether a server takes connections with an
// engine of its own. A check still running when the editor closes or a new
// check starts is stopped and handed to the application's reaper, which
// deletes the engine once its worker has ended. Main thread only.
#pragma once

#include "brimfile/ui/CServerInfo.h"
#include "brimfile/ui/CWindow.h"

#include "brimfile/engine/CFtpClient.h"
#include "brimfile/engine/YString.h"

#include "platform/core/Object.h"

#include <cstdint>
#include <memory>

namespace platform {
class Timer;
}

namespace brimfile {

class CServerInfoList;

class CServerInfoWnd : public CWindow {
public:
    static constexpr double kCheckInterval = 0.5;
    // Control IDs of the window "ServerInfo".
    enum : std::int32_t {
        kName = 1,
        kAddr = 2,
        kUser = 3,
        kPass = 4,
        kAcct = 5,
        kRemote = 6,
        kLocalPath = 7,
        kPassive = 8,
        kUseProxy = 9,
        kDisclosure = 10,
        kAdvanced1 = 11,
        kAdvanced2 = 12,
        kAdvancedStart = 13,
        kOKButton = 14,
        kCancelButton = 15,
        kStopButton = 16,
        kBusy = 17,
        kCheckButton = 18,
        kAdvanced3 = 19,
        kAdvanced4 = 20,
        kUnicode = 21,
        kKeepAlive = 22,
        kKeepSec = 23,
    };
    // The height the window loses when its advanced part is hidden, shared
    // by every editor of the program.
    static std::int16_t diff;

    CServerInfoWnd() = default;
    // Stops a running check and hands it to the reaper.
    ~CServerInfoWnd() override;

    // Keeps the site and the list of names not to reuse (neither owned),
    // builds the window, fills it and lays out the advanced part; false
    // when the window cannot be built.
    bool Create(CServerInfo* record, CServerInfoList* list);
    OSStatus HandleEvent(platform::ui::CommandEvent& event) override;

    void ShowAdvanced();
    void CheckServer();
    void FinishAsyncCommand();
    void ProxyWnd();
    void Anonymous();
    void Browse();
    void TimerInfo();

    ControlRef Control(std::int32_t id) const;
    bool Checking() const { return fCheckClient != nullptr; }
    const YString& CheckAddress() const { return fCheckAddress; }

private:
    // Reads the fields into the site after the checks; false (a question
    // shown) when one fails.
    bool Validate();
    void RemoveCheckTimer();
    // A running check is stopped and given to the reaper.
    void ReleaseCheckClient();

    CServerInfo* fEdited = nullptr;           // the caller's working copy
    CServerInfoList* fEditedList = nullptr;   // the caller's list
    YString fCheckAddress;
    std::unique_ptr<CFtpClient> fCheckClient;
    platform::Ref<platform::Timer> fCheckTimer;
};

}   // namespace brimfile
