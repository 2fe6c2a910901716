// The application scan's worker: one scan at a time on a thread of its
// own, over the search-path text handed to it when it starts. The tables it
// builds stay with the worker until the main thread takes them, after the
// worker has ended (wait). When the scan ends, by itself or stopped, it sets
// _appListStatusFlag to 0 and calls the end handler on its thread.
#pragma once

#include "tessaray/filetypes/TYAppScan.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaray {

class TYAppScanRunner {
public:
    TYAppScanRunner() = default;
    ~TYAppScanRunner();   // waits for a running scan (stop it first)
    TYAppScanRunner(const TYAppScanRunner&) = delete;
    TYAppScanRunner& operator=(const TYAppScanRunner&) = delete;

    // Sets _appListStatusFlag to 1 and starts the scan of the folders of the
    // text (appSearchFolders) on a new thread; false, and nothing started,
    // while a scan thread runs. The handlers are called on the scan's thread.
    bool startScan(const std::string& searchText, std::vector<std::string> noScanDirs,
                   TYAppScan::StatusHandler status = {}, TYAppScan::IconPathFinder iconPaths = {},
                   std::function<void()> ended = {});
    // Whether a scan thread runs now.
    bool isRunning() const;
    // Waits until the scan thread (if any) has finished.
    void wait();
    // The tables of the last scan, once its thread has finished (after
    // wait()); none when no scan ran since they were last taken.
    std::optional<TYAppScanTables> takeTables();

private:
    void findApps(const std::string& searchText, TYAppScan scan, std::function<void()> ended);

    mutable std::mutex mutex_;
    std::thread thread_;
    bool running_ = false;
    std::optional<TYAppScanTables> tables_;
};

}   // namespace tessaray
