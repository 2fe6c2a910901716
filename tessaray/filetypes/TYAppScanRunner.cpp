#include "tessaray/filetypes/TYAppScanRunner.h"

namespace tessaray {

// thread_ is touched only by the thread that starts and waits (the main
// thread); running_ and tables_ are shared with the scan thread under mutex_.

TYAppScanRunner::~TYAppScanRunner() { wait(); }

bool TYAppScanRunner::startScan(const std::string& searchText, std::vector<std::string> noScanDirs,
                                TYAppScan::StatusHandler status, TYAppScan::IconPathFinder iconPaths,
                                std::function<void()> ended) {
    {
        std::lock_guard lock(mutex_);
        if (running_) return false;
        running_ = true;
    }
    if (thread_.joinable()) thread_.join();   // a finished scan's thread
    _appListStatusFlag = 1;
    TYAppScan scan(std::move(noScanDirs), std::move(status), std::move(iconPaths));
    thread_ = std::thread(&TYAppScanRunner::findApps, this, searchText, std::move(scan), std::move(ended));
    return true;
}

void TYAppScanRunner::findApps(const std::string& searchText, TYAppScan scan, std::function<void()> ended) {
    scan.suffixMappings(appSearchFolders(searchText));
    {
        std::lock_guard lock(mutex_);
        tables_ = scan.takeTables();
    }
    _appListStatusFlag = 0;
    if (ended) ended();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool TYAppScanRunner::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void TYAppScanRunner::wait() {
    if (thread_.joinable()) thread_.join();
}

std::optional<TYAppScanTables> TYAppScanRunner::takeTables() {
    std::lock_guard lock(mutex_);
    auto tables = std::move(tables_);
    tables_.reset();
    return tables;
}

}   // namespace tessaray
