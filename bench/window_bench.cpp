// Runs one download or one listing through an offscreen main window of
// Brimfile, its 0.15 s poll and progress line running, for
// bench/window_vs_engine.sh.
//
//   window_bench ADDRESS USER PASSWORD MODE REMOTE LOCAL
//     MODE file  download the remote file REMOTE into the folder LOCAL
//                through the window's selection transfer
//     MODE list  change into the remote folder REMOTE until its listing is
//                shown in the remote pane (LOCAL unused)
// Prints the bytes (or rows shown) and the seconds on one line; the log-in
// is not counted. The preferences live in a temporary folder.
#include "brimfile/ui/AppPreferences.h"
#include "brimfile/ui/CBrowser.h"
#include "brimfile/ui/CMainWindow.h"
#include "brimfile/ui/CWindow.h"

#include "platform/core/Bundle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataBrowser.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace brimfile;

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s ADDRESS USER PASSWORD file|list REMOTE LOCAL\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);
    platform::Bundle::setUpMain("brimfile");
    platform::ui::Application::create(argc, argv);
    platform::ui::Application::useToolkitRunLoop();

    char pattern[] = "/tmp/window-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    int result = 1;
    {
        platform::UserDefaults prefs("org.brimfile.Brimfile", dir + "/config");
        SetAppPreferences(&prefs);
        platform::Dictionary p;
        p["MouseConf"] = platform::Value(0);
        p["WarnExist"] = platform::Value(1);
        p["StartMode"] = platform::Value(2);   // binary
        prefs.set("Prefs", platform::Value(p));
        CWindow::sNibName = "others";

        auto* w = new CMainWindow;
        auto idle = [w] { return w->RunningCommand() == cmdNONE && !w->TimerEnabled(); };
        CServerInfo site;
        site.fName = "bench";
        site.fAddr = argv[1];
        site.fUser = argv[2];
        site.fPass = argv[3];
        site.fPassive = 1;
        const std::string mode = argv[4];
        if (w->Create()) {
            w->ConnectFtpClient(&site);
            platform::RunLoop::main().runUntil(idle, 120);
            if (!w->FtpClient().Connected()) {
                std::fprintf(stderr, "no connection\n");
            } else if (mode == "list") {
                auto start = std::chrono::steady_clock::now();
                w->BeginAsyncCommand(cmd::CWD{argv[5]});
                platform::RunLoop::main().runUntil(idle, 3600);
                double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                std::printf("%zu %.6f\n", w->RemoteBrowser()->GetItems(false).size(), seconds);
                result = 0;
            } else {
                w->SetLocalDir(FSSpec(std::string(argv[6])));
                w->RefreshFileBrowser();
                CBrowser* b = w->RemoteBrowser();
                std::vector<DataBrowserItemID> ids;
                for (DataBrowserItemID id : b->GetItems(false))
                    if (b->GetTextItem(id, kPropName) == argv[5]) ids.push_back(id);
                b->Control()->setSelectedItems(ids, platform::ui::DataBrowser::SelectionOption::Assign);
                auto start = std::chrono::steady_clock::now();
                if (ids.size() == 1 && w->SendOrRetriveSelectedFiles(cmdGET, b)) {
                    platform::RunLoop::main().runUntil(idle, 3600);
                    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    std::error_code e;
                    auto bytes = std::filesystem::file_size(std::filesystem::path(argv[6]) / argv[5], e);
                    if (!e && w->FtpClient().Error() == FtpNoErr) {
                        std::printf("%llu %.6f\n", static_cast<unsigned long long>(bytes), seconds);
                        result = 0;
                    } else {
                        std::fprintf(stderr, "the download failed\n");
                    }
                } else {
                    std::fprintf(stderr, "no %s to download\n", argv[5]);
                }
            }
        }
        delete w;
        SetAppPreferences(nullptr);
    }
    std::error_code e;
    std::filesystem::remove_all(dir, e);
    return result;
}
