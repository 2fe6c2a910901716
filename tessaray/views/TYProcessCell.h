// One row of the operations panel and the record of one running operation:
// its op code, source and target, the viewer it started from, its process
// key, the object that carries it out, and read access to that object's
// progress counters (the meters).
//
// The meters are pointers into the operation object, which the row keeps
// alive; the row never writes through them. The operation's worker changes
// the counters under the global thread lock (threadLock), and the row holds
// the same lock while it attaches, reads and detaches them. The row is
// otherwise main-thread business, except opObject(), which a worker may call
// while it starts (a site's log-in attaches the site to its row).
#pragma once

#include "tessaray/framework/ui/ZNValueListCell.h"
#include "tessaray/model/TYProcessCellBase.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::ui {
class Window;
}

namespace tessaray {

class TYProcessPanelManager;

class TYProcessCell : public ZNValueListCell, public TYProcessCellBase {
public:
    // Every meter detached.
    TYProcessCell();
    ~TYProcessCell() override;
    platform::Ref<platform::ui::Cell> copy() const override;

    // --- fields --------------------------------------------------------------
    TYOpCode op() const override { return op_; }
    void op(TYOpCode op) override { op_ = op; }
    std::string key() const override;
    void key(const std::string& key);
    std::string warningMessage() const { return warningMessage_; }
    void warningMessage(const std::string& text) { warningMessage_ = text; }
    std::string b1Mesg() const { return b1Mesg_; }
    void b1Mesg(const std::string& text) { b1Mesg_ = text; }
    std::string b2Mesg() const { return b2Mesg_; }
    void b2Mesg(const std::string& text) { b2Mesg_ = text; }
    std::string b3Mesg() const { return b3Mesg_; }
    void b3Mesg(const std::string& text) { b3Mesg_ = text; }
    std::string b4Mesg() const { return b4Mesg_; }
    void b4Mesg(const std::string& text) { b4Mesg_ = text; }
    platform::Ref<TYGenericRep> srcRep() const override;
    void srcRep(const platform::Ref<TYGenericRep>& rep);
    platform::Ref<platform::Object> targetRep() const override;
    void targetRep(const platform::Ref<platform::Object>& rep);
    platform::Ref<TYInfoDictionary> infoDict() const override { return infoDict_; }
    void infoDict(const platform::Ref<TYInfoDictionary>& info) override { infoDict_ = info; }
    // The manager that owns the row (not kept alive by it).
    TYProcessPanelManager* panelManager() const { return panelManager_; }
    void panelManager(TYProcessPanelManager* manager) { panelManager_ = manager; }
    int needRepeat() const { return needRepeat_; }
    void needRepeat(int flag) { needRepeat_ = flag; }
    int needKillButton() const { return needKillButton_; }
    void needKillButton(int flag) { needKillButton_ = flag; }
    int needProgressBar() const { return needProgressBar_; }
    void needProgressBar(int flag) { needProgressBar_ = flag; }
    std::string sourceViewerID() const override { return sourceViewerID_; }
    void sourceViewerID(const std::string& id) { sourceViewerID_ = id; }
    std::string targetViewerID() const { return targetViewerID_; }
    void targetViewerID(const std::string& id) { targetViewerID_ = id; }

    // Attaches the object (any thread): a new object's meters replace the
    // previous object's, which are detached.
    platform::Ref<OpObjectProtocol> opObject() const override;
    void opObject(const platform::Ref<OpObjectProtocol>& object) override;

    // The source's site; the target itself when it is a site, else its site.
    platform::Ref<TYFileSystemRep> srcFSRep() const;
    platform::Ref<TYFileSystemRep> targetFSRep() const;

    // --- text -------------------------------------------------------------------
    // The row's text; with flag 0 the target of the generic form shows its
    // description instead of its full path.
    std::string makeTitleString(int flag) const;
    // The shown text := makeTitleString(0).
    void setDisplayString() override;

    // --- meters --------------------------------------------------------------------
    // The meters copied out, under the thread lock. Every pointer may be
    // null; the caller sets the outputs to zero and empty beforehand. A file
    // percent of 101 means the progress cannot be measured. With a total
    // size of at most 1 the total outputs mirror the file's.
    void progressData(double* totalSize, double* fileSize, double* totalBytes, double* fileBytes, int* totalPercent,
                      int* filePercent, std::string* curFileName, std::string* teta, std::string* feta,
                      std::string* avg) const;
    // The operation's status message when it has a non-empty one.
    void progressMessage(std::string* message) const;
    // The same, and the total percent when attached and above 0.
    void progressMessage(std::string* message, int* percent) const;

    // --- cancelling ---------------------------------------------------------------
    // Detaches the meters and tells the operation to stop, under the thread
    // lock; the row counts as aborted afterwards, whatever happened.
    void killProcess(const platform::Ref<platform::Object>& sender);
    // The hard stop of the operation's connection; aborted.
    void reallyKillprocess();
    bool cancelled() const override { return aborted_; }

    // The window for the operation's alert sheets, or null when no suitable
    // window is on screen (main thread).
    platform::Ref<platform::ui::Window> messageWindow() const;

    // Detaches every meter.
    void unloadTransferMeters();
    // Detaches the operation object, the source, the target and the warning.
    void unload();

private:
    void unloadTransferMetersLocked();

    TYOpCode op_ = TYOpCode::None;
    mutable std::mutex keyMutex_;   // the key is compared by look-ups on workers
    std::string key_;
    std::string warningMessage_, b1Mesg_, b2Mesg_, b3Mesg_, b4Mesg_;
    platform::Ref<TYGenericRep> srcRep_;
    platform::Ref<platform::Object> targetRep_;
    platform::Ref<OpObjectProtocol> opObject_;   // guarded by threadLock
    platform::Ref<TYInfoDictionary> infoDict_;
    TYProcessPanelManager* panelManager_ = nullptr;   // the manager outlives its rows' use of it
    int needRepeat_ = 0;
    int needKillButton_ = 0;
    int needProgressBar_ = 0;
    int aborted_ = 0;
    std::string sourceViewerID_;
    std::string targetViewerID_;

    // The meters, guarded by threadLock.
    int* fileTransferPercent_ = nullptr;
    int* totalTransferPercent_ = nullptr;
    int* fileTransferAvg_ = nullptr;
    int* totalTransferAvg_ = nullptr;
    std::uint32_t* totalTransferStart_ = nullptr;
    std::uint32_t* lastReportTime_ = nullptr;
    double* fileTransferSize_ = nullptr;
    double* totalTransferSize_ = nullptr;
    double* fileBytesTransferred_ = nullptr;
    double* totalBytesTransferred_ = nullptr;
    std::string* stringArg_ = nullptr;
    std::string* tetaString_ = nullptr;
    std::string* fetaString_ = nullptr;
    std::string* curFileName_ = nullptr;
};

}   // namespace tessaray
