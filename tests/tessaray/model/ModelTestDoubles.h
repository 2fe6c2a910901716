// Stand-ins for the subsystems the file model talks to (operations panel and
// its rows, viewers, application controller, file-type services, operation
// class), a site whose entry points answer as a test wants, and a fixture
// that installs them on a virtual-clock main run loop.
#pragma once

#include "tessaray/framework/ZNDocumentClass.h"
#include "tessaray/framework/ZNDocumentControllerBase.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYFSInfo.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYOperationClass.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ValueObject.h"
#include "platform/core/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace modeltest {

using namespace tessaray;

using platform::Ref;

// Lets the file model run against in-memory substitutes, with answers taken from public fields
// that a test sets beforehand and calls kept in public lists and counters that it reads
// afterwards. ModelFixture puts the panel and controller into tyGlobals() and the services into
// TYFileTypeServices; a TestSite is made on request by makeSite(), which also gives it the
// fixture's operation class. The panel hands out rows of plain data under string keys, while the
// site's file-operation entry points only log a Started record and return a preset number. Time
// comes from one virtual clock, so delayed calls wait until a test advances it. SetUp must run
// before a site is made, and TearDown drains the loop before it takes the doubles away.
class FakeCell : public platform::Object, public TYProcessCellBase {
public:
    TYOpCode op_ = TYOpCode::None;
    std::string key_;
    Ref<TYGenericRep> src_;
    Ref<platform::Object> target_;
    Ref<TYInfoDictionary> info_;
    std::string sourceViewerID_;
    Ref<OpObjectProtocol> opObject_;

    TYOpCode op() const override { return op_; }
    std::string key() const override { return key_; }
    Ref<TYGenericRep> srcRep() const override { return src_; }
    Ref<platform::Object> targetRep() const override { return target_; }
    Ref<TYInfoDictionary> infoDict() const override { return info_; }
    std::string sourceViewerID() const override { return sourceViewerID_; }
    Ref<OpObjectProtocol> opObject() const override { return opObject_; }
    void opObject(const Ref<OpObjectProtocol>& object) override { opObject_ = object; }
    // Counts the requests to build a title; no string is made, so a test can check only that the
    // title was asked for.
    int titleBuilds = 0;
    void op(TYOpCode op) override { op_ = op; }
    void infoDict(const Ref<TYInfoDictionary>& info) override { info_ = info; }
    void setDisplayString() override { ++titleBuilds; }
};

// The registry part of the operations panel: rows in a list, refused while
// the same source, target and op run; keys never repeat.
class FakePanel : public platform::Object, public TYProcessPanelManagerBase {
public:
    // Public, so a test may add or clear rows directly; clearing them this way leaves removedKeys
    // untouched.
    std::vector<Ref<FakeCell>> rows;
    std::vector<std::string> removedKeys;
    // Holds strong references, so a site listed here lives at least as long as the panel does.
    std::vector<Ref<TYFileSystemRep>> closingSites;
    std::string currentViewerID;   // stored as each new row's source viewer
    // Only counts up, even when rows is cleared, so a key is not handed out twice by one panel:
    // "1_1000", then "2_1000".
    int nextNumber = 1;

    // Returns the new row's key, or an empty string when the operation is refused. The two int
    // arguments are ignored.
    std::string addOp(TYOpCode op, const Ref<TYGenericRep>& source, const Ref<platform::Object>& target,
                      const Ref<TYInfoDictionary>& info, int, int) override {
        // Source and target are compared by identity, not by path, so two rep objects for the same
        // file count as different. A refusal comes before nextNumber is touched and uses up no
        // number.
        for (const auto& row : rows)
            if (row->op_ == op && row->src_ == source && row->target_ == target) return "";
        auto row = platform::make<FakeCell>();
        row->op_ = op;
        row->src_ = source;
        row->target_ = target;
        row->info_ = info;
        // Taken at the moment of the call; changing currentViewerID later leaves existing rows as
        // they are.
        row->sourceViewerID_ = currentViewerID;
        row->key_ = std::to_string(nextNumber++) + "_1000";
        rows.push_back(row);
        return row->key_;
    }
    // Gives null for a key with no row, which is also the case once removeProcessCell has taken
    // the row out.
    Ref<TYProcessCellBase> processCellWithKey(const std::string& key) override {
        for (const auto& row : rows)
            if (row->key_ == key) return row;
        return nullptr;
    }
    void removeProcessCell(const Ref<TYProcessCellBase>& cell) override {
        // The caller holds the row through its interface, so the row is found by object address. A
        // cell that is not in the list, or was already removed, is ignored and adds nothing to
        // removedKeys.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Ref<FakeCell>& r) { return r.get() == cell.get(); });
        if (it == rows.end()) return;
        // The key is copied and the reps are dropped before the erase, which invalidates the
        // iterator. Dropping the reps matters when a caller still holds the row: it then sees null
        // source and target, though info and key remain.
        removedKeys.push_back((*it)->key_);
        (*it)->target_.reset();
        (*it)->src_.reset();
        rows.erase(it);
    }
    // A target may be a site itself or a rep that lives on one, so both casts are tried. A null
    // target, or an object of another kind, gives null.
    static Ref<TYFileSystemRep> siteOf(const Ref<platform::Object>& target) {
        if (auto site = std::dynamic_pointer_cast<TYFileSystemRep>(target)) return site;
        if (auto rep = std::dynamic_pointer_cast<TYGenericRep>(target)) return rep->fsRep();
        return nullptr;
    }
    // Only the target's site counts: a copy from site X to site Y adds one to Y and nothing to X.
    // Asking with null counts the rows whose target leads to no site.
    int numberOfProcessCellsForFsRep(const Ref<TYFileSystemRep>& site) override {
        int n = 0;
        for (const auto& row : rows)
            if (siteOf(row->target_) == site) ++n;
        return n;
    }
    void fsRepWillClose(const Ref<TYFileSystemRep>& site) override { closingSites.push_back(site); }
    int displayUpdates = 0;
    int frontOrders = 0;
    void updateDisplay() override { ++displayUpdates; }
    void orderFrontPanel() override { ++frontOrders; }
};

// A viewer that records what its site sends it.
class FakeViewer : public platform::Object, public TYDisplayManagerBase {
public:
    explicit FakeViewer(std::string id = "") : id_(std::move(id)) {}
    std::string id_;
    // Names of the notices in the order they came, without their arguments. Notices whose data
    // matters, such as pathDeleted or percentOfProgress, go to their own lists and do not appear
    // here.
    std::vector<std::string> calls;
    std::vector<Ref<TYFileRep>> shown;
    std::vector<Ref<TYProcessCellBase>> finishedRows;
    std::vector<std::pair<int, std::string>> percents;
    std::vector<std::string> deletedPaths;
    int terminated = 0;

    std::string displayID() const override { return id_; }
    Ref<platform::ui::Window> window() const override { return nullptr; }
    // Stays false even after displayWindow, which is only recorded.
    bool isWindowVisible() const override { return false; }
    std::vector<Ref<TYFileRep>> displayedReps() const override { return shown; }
    // Empties shown as well, so displayedReps() answers with nothing afterwards and the viewer no
    // longer keeps those reps alive.
    void unload() override {
        calls.push_back("unload");
        shown.clear();
    }
    // Keeps the last flag besides the call name, so a test can tell which kind of termination was
    // sent.
    void hasTerminated(int flag) override {
        terminated = flag;
        calls.push_back("hasTerminated");
    }
    void displayWindow(int) override { calls.push_back("displayWindow"); }
    void updateViewer() override { calls.push_back("updateViewer"); }
    void resetDisplays() override { calls.push_back("resetDisplays"); }
    void updateDisplays() override { calls.push_back("updateDisplays"); }
    void pathDeleted(const std::string& path) override { deletedPaths.push_back(path); }
    void displayAvailSpace() override { calls.push_back("displayAvailSpace"); }
    void selectParentOf(const Ref<TYFileRep>&) override { calls.push_back("selectParentOf"); }
    void dragMenuCallBack(const Ref<platform::Object>&) override { calls.push_back("dragMenuCallBack"); }
    void operationStarted() override { calls.push_back("operationStarted"); }
    void removeProgressBar() override { calls.push_back("removeProgressBar"); }
    void percentOfProgress(int percent, const std::string& key) override { percents.emplace_back(percent, key); }
    void operationFinished(const Ref<TYProcessCellBase>& cell) override { finishedRows.push_back(cell); }
    std::vector<Ref<TYFileRep>> loaded;
    // Starts as a dash so that a call with an empty name can be told from no call at all.
    std::string toolbarName = "-";
    int inspectorSetUps = 0;
    void loadRep(const Ref<TYFileRep>& rep) override { loaded.push_back(rep); }
    void setupToolbar(const std::string& name) override { toolbarName = name; }
    void setupInspector() override { ++inspectorSetUps; }

    // Matches whole names; it gives 0 for notices that are kept in their own lists rather than in
    // calls.
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

// Plays two roles in one object: the framework's document controller and the application's
// delegate. An alert runs through writeRepeat and then answer, so one alert may take an entry from
// both repeatAnswers and answers.
class FakeAppController : public platform::Object, public ZNDocumentControllerBase, public TYAppControllerBase {
public:
    // The framework side: a document list and the current document.
    std::vector<Ref<ZNDocumentClass>> documents;
    Ref<platform::Object> current;
    // Returns a reference to the member, so changes a test makes to documents are seen at once,
    // and a loop over the result must not run while the list is edited.
    const std::vector<Ref<ZNDocumentClass>>& docArray() const override { return documents; }
    Ref<platform::Object> currentDoc() const override { return current; }

    int updateDisplaysCount = 0;
    int updateWindowsCount = 0;
    std::vector<Ref<ZNDocumentClass>> freedDocs;
    // Runs parallel to freedDocs: freedAt[i] is the virtual time at which freedDocs[i] was handed
    // over, which lets a test check a delayed release.
    std::vector<double> freedAt;

    void updateDisplays() override { ++updateDisplaysCount; }
    void updateWindows() override { ++updateWindowsCount; }
    Ref<platform::ui::Window> currentViewerWindow() override { return nullptr; }
    void freeDoc(const Ref<ZNDocumentClass>& document) override {
        freedDocs.push_back(document);
        // Reads the main loop's time, so the fixture's loop must be installed for the value to
        // follow the test's clock.
        freedAt.push_back(platform::RunLoop::main().now());
    }
    // The support folder of the documents (made by the controller).
    std::string supportFolder = "/support";
    // Only joins strings; no folder or file is made on disk.
    std::string docPathForHost(const std::string& host, const std::string& user, const std::string& protocol) override {
        return supportFolder + "/" + siteDocumentName(host, user, protocol);
    }
    // Alerts: each one is recorded; the answers are taken in order from
    // `answers` (an alert with no answer left fails the test).
    struct AlertCall {
        std::string key;   // "" for runAlertSheetInWindow
        std::string title, defaultButton, alternateButton, otherButton, message;
    };
    std::vector<AlertCall> alerts;
    // Button codes: 1 is the default button, 0 the alternate and -1 the other one. The model gives
    // them their meaning, so 1 can stand for Delete in one alert and Cancel in another.
    std::vector<int> answers;
    // Takes the call by value because it fills in the message here. The text is stored after its
    // arguments are put in, so tests compare what a user would read.
    int answer(AlertCall call, const std::string& format, const std::vector<platform::FormatArg>& args) {
        call.message = platform::formatList(format, args);
        // Recorded before the check for an answer, so an unexpected alert can still be inspected
        // in alerts.
        alerts.push_back(call);
        if (answers.empty()) {
            // ADD_FAILURE marks the test as failed but does not leave the function, so a code
            // still has to be returned; the model then goes on as if the default button had been
            // pressed.
            ADD_FAILURE() << "unexpected alert: " << call.title << ": " << call.message;
            return 1;
        }
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // The check box state an alert with a repeat place writes back, taken
    // in order (0 when none is left); whether each alert had the place.
    std::vector<int> repeatAnswers;
    std::vector<bool> hadRepeat;
    // Adds one entry to hadRepeat per alert, in step with alerts as long as a test clears both or
    // neither. An alert without the place takes nothing from repeatAnswers, so that list needs
    // entries only for alerts that have a check box.
    void writeRepeat(int* repeat) {
        hadRepeat.push_back(repeat != nullptr);
        if (!repeat) return;
        *repeat = repeatAnswers.empty() ? 0 : repeatAnswers.front();
        if (!repeatAnswers.empty()) repeatAnswers.erase(repeatAnswers.begin());
    }
    int runAlertSheetInWindow(const Ref<platform::ui::Window>&, const std::string& title, const std::string& d,
                              const std::string& a, const std::string& o, int* repeat, const std::string& message,
                              const std::vector<platform::FormatArg>& args) override {
        // The box state is written before the answer is returned, since the caller reads both once
        // the alert ends.
        writeRepeat(repeat);
        // The empty key marks an alert tied to a window rather than to an operation; the window
        // itself is not recorded.
        return answer({"", title, d, a, o, ""}, message, args);
    }
    int runAlertSheetForKey(const std::string& key, const std::string& title, const std::string& d,
                            const std::string& a, const std::string& o, int* repeat, const std::string& message,
                            const std::vector<platform::FormatArg>& args) override {
        writeRepeat(repeat);
        return answer({key, title, d, a, o, ""}, message, args);
    }
    // Site documents the model asked the controller to open.
    std::vector<std::string> openedSiteDocuments;
    // Claims success without opening anything, so no site appears as a result; a test checks the
    // path only.
    bool applicationOpenFile(const std::string& path) override {
        openedSiteDocuments.push_back(path);
        return true;
    }

    // The calls of the shell the model makes, recorded.
    int beeps = 0;
    std::string displayID;
    Ref<platform::ui::Window> loginWindow;
    Ref<TYFileSystemRep> localSite;
    std::vector<int> localViewerFlags;
    std::vector<Ref<TYFileSystemRep>> reRunLogins, launched;
    std::string toolbarID;
    int inspectorUpdates = 0;
    int menuReloads = 0;
    void beep() override { ++beeps; }
    std::string currentDisplayID() override { return displayID; }
    Ref<platform::ui::Window> loginPanel() override { return loginWindow; }
    // The flag is kept for the test and has no effect on the answer, which is null until localSite
    // is set.
    Ref<TYFileSystemRep> getLocalViewer(int flag) override {
        localViewerFlags.push_back(flag);
        return localSite;
    }
    void reRunLoginPanelFor(const Ref<TYFileSystemRep>& site) override { reRunLogins.push_back(site); }
    void launchNewConnection(const Ref<TYFileSystemRep>& site) override { launched.push_back(site); }
    std::string defaultToolbarID() override { return toolbarID; }
    void queueInspectorUpdate() override { ++inspectorUpdates; }
    void reloadConnectionMenusLater() override { ++menuReloads; }
};

class FakeFileTypeServices : public TYFileTypeServices {
public:
    // The match is exact, including case, and the bool argument is ignored. With the list empty,
    // no extension is known.
    std::vector<std::string> packageExtensions;
    // Left unset it means there is no table, which differs from an empty one.
    std::optional<platform::Dictionary> typeTable;
    std::vector<Ref<TYFileSystemRep>> closedSites;

    bool isKnownExtension(const std::string& extension, bool) override {
        return std::find(packageExtensions.begin(), packageExtensions.end(), extension) != packageExtensions.end();
    }
    void closeDocumentsForFsRep(const Ref<TYFileSystemRep>& site) override { closedSites.push_back(site); }
    std::optional<platform::Dictionary> macBinTypeDict() override { return typeTable; }
    // One object serves all reps, so a test can compare it with the first half of a closedDocs
    // entry to see that the monitor it was given is the one reported closed.
    Ref<platform::Object> monitor = platform::make<platform::Object>();
    std::vector<Ref<TYFileRep>> monitorLookups;
    std::vector<std::pair<Ref<platform::Object>, int>> closedDocs;
    Ref<platform::Object> monitorForDoc(const Ref<TYFileRep>& rep) override {
        monitorLookups.push_back(rep);
        return monitor;
    }
    void documentClosed(const Ref<platform::Object>& m, int flag) override { closedDocs.emplace_back(m, flag); }

    // Images are their names, boxed; the tables say which paths, extensions
    // and applications have an image of their own.
    std::map<std::string, std::string> pathImages, extensionImages, appImages, fileImages;
    // Gives null for a key without an entry, which lets a test drive the model's fallback from one
    // kind of image to the next. A hit is the image's name in a box, so results can be compared as
    // text.
    static Ref<platform::Object> image(const std::map<std::string, std::string>& table, const std::string& key) {
        auto it = table.find(key);
        return it == table.end() ? nullptr : Ref<platform::Object>(platform::box(it->second));
    }
    // Has no table and so does not fail: the name asked for comes back as the image.
    Ref<platform::Object> namedImage(const std::string& name) override { return platform::box(name); }
    Ref<platform::Object> imageForPath(const std::string& path) override { return image(pathImages, path); }
    Ref<platform::Object> imageForExtension(const std::string& extension, bool) override {
        return image(extensionImages, extension);
    }
    // Looks only at the name; the second argument is dropped, so two applications of the same name
    // share an image here.
    Ref<platform::Object> imageForApp(const std::string& name, const std::string&) override {
        return image(appImages, name);
    }
    Ref<platform::Object> iconImageFromFile(const std::string& path) override { return image(fileImages, path); }

    // The application tables and the document monitor's openings.
    platform::Dictionary suffixes, types, defaultApp;
    platform::Array omniApps;
    int rebuilds = 0;
    platform::Dictionary suffixDict() override { return suffixes; }
    platform::Dictionary typeDict() override { return types; }
    platform::Dictionary defaultOpenAppDict() override { return defaultApp; }
    platform::Array omniOpenAppDicts() override { return omniApps; }
    void rebuildSuffixMappings() override { ++rebuilds; }
    struct Opening {
        Ref<TYFileRep> rep;
        std::string application;
        int monitor;
    };
    // One entry per request, not per file: a selection arrives as a single rep.
    std::vector<Opening> openings;
    int openAnswer = 1;
    // Returns openAnswer whatever was asked; nothing is opened.
    int openNewDocument(const Ref<TYFileRep>& rep, const std::string& application, int monitor) override {
        openings.push_back({rep, application, monitor});
        return openAnswer;
    }
};

// The class side of an operation class whose folders are plain file reps;
// counts the reps it makes.
class FakeOperationClass : public platform::Object, public TYOperationClass {
public:
    // Counts reps requested while failing is off, so a test can tell a newly made folder rep from
    // one that was reused.
    int made = 0;
    bool failing = false;
    TYFileRepClass directoryRepClass() const override {
        // The method is const but the callable has to count, so constness is cast away. The
        // callable keeps a bare pointer and must not be used after this object is gone; the
        // fixture holds the object for the whole test.
        auto* self = const_cast<FakeOperationClass*>(this);
        return [self](TYFileType type, const std::string& name, const Ref<TYFileSystemRep>& site) -> Ref<TYFileRep> {
            // Read at each call, so setting failing also affects a callable that was fetched
            // earlier.
            if (self->failing) return nullptr;
            ++self->made;
            return TYFileRep::newWithType<TYFileRep>(type, name, site);
        };
    }
};

// A site whose entry points answer what the test sets and record the calls.
class TestSite : public TYFileSystemRep {
public:
    int changeNameAnswer = 0;
    int validateAnswer = 0;
    int fsInfoAnswer = 0;
    int perms = 1;
    std::vector<std::string> renames;
    std::vector<Ref<TYGenericRep>> renamedReps;   // beside renames, the rep each was asked for
    std::vector<std::pair<Ref<TYFileRep>, TYOpCode>> validations;
    // One slot per ID from 0 to 7; an unset slot means that the group has no known name.
    std::optional<std::string> groupNameFor[8];
    int groupLookups = 0;
    int saveStateCount = 0;
    int finishedHook = 0;
    Ref<TYOperationClass> operationClass;

    // Falls back to the base class until operationClass is set. makeSite sets it after init(), so
    // anything init() asks for gets the base answer.
    Ref<TYOperationClass> protocolClass() const override {
        return operationClass ? operationClass : TYFileSystemRep::protocolClass();
    }
    int hasPermissions() const override { return perms; }
    // Records the request and returns the preset code; the rep keeps its name, as nothing is
    // changed here.
    int changeName(const Ref<TYGenericRep>& rep, const std::string& newName, const std::string&) override {
        renames.push_back(newName);
        renamedReps.push_back(rep);
        return changeNameAnswer;
    }
    int validateDirectory(const Ref<TYFileRep>& rep, const std::string&, TYOpCode op) override {
        validations.emplace_back(rep, op);
        return validateAnswer;
    }
    int getFileSystemInfoFor(const Ref<TYFileRep>&, const std::string&) override { return fsInfoAnswer; }
    std::optional<std::string> groupNameForID(int id) const override {
        // Counted before the range check, so a lookup of ID 9 counts too although it gives no
        // name. A test can use this to see whether names are cached.
        ++const_cast<TestSite*>(this)->groupLookups;
        return id >= 0 && id < 8 ? groupNameFor[id] : std::nullopt;
    }
    void saveState(const Ref<platform::Object>&) override { ++saveStateCount; }
    // Declaring this hides the base class's other overloads of the name; the using declaration at
    // the end of the class brings them back for callers that hold a TestSite.
    void operationFinished() override { ++finishedHook; }

    // The file-operation entry points: each call is recorded; the answer is
    // what the test set.
    struct Started {
        // Name of the entry point that was called, which shows the route the model chose for an
        // operation.
        std::string entry;
        TYOpCode op;
        Ref<TYFileRep> target;
        Ref<TYGenericRep> source;
        // The name holds the group or owner for setGroup and setOwner and is empty for the other
        // entries.
        std::string key, name;
        int recursive = 0;
    };
    std::vector<Started> started;
    // Shared by all the entry points below, so one value decides how each of them answers.
    int startAnswer = 1;
    int trash = 0;
    // Refuses to compress and expand, as an FTP site does.
    bool refusesArchives = false;
    // Only the trash and archive operations are decided by the switches here; the base class
    // decides about the rest.
    bool offersOp(TYOpCode op) const override {
        if (op == TYOpCode::MoveToTrash) return trash != 0;
        if (isArchiveOp(op)) return !refusesArchives;
        return TYFileSystemRep::offersOp(op);
    }
    // Nothing runs after the record is made, so no progress or completion follows unless a test
    // sends it.
    int fileOp(TYOpCode op, const Ref<TYFileRep>& target, const Ref<TYGenericRep>& source,
               const std::string& key) override {
        started.push_back({"fileOp", op, target, source, key, "", 0});
        return startAnswer;
    }
    int localToRemote(const Ref<TYGenericRep>& source, const Ref<TYFileRep>& target, TYOpCode op,
                      const std::string& key) override {
        started.push_back({"localToRemote", op, target, source, key, "", 0});
        return startAnswer;
    }
    // Started lists the target before the source, the reverse of the parameters here, so the two
    // swap places in the record.
    int remoteToLocal(const Ref<TYFileRep>& source, const Ref<TYFileRep>& target, TYOpCode op,
                      const std::string& key) override {
        started.push_back({"remoteToLocal", op, target, source, key, "", 0});
        return startAnswer;
    }
    int remoteToRemoteStart(const Ref<TYGenericRep>& source, const Ref<TYFileRep>& target,
                            const std::string& key) override {
        // This entry is given no operation code, so None is stored.
        started.push_back({"remoteToRemote", TYOpCode::None, target, source, key, "", 0});
        return startAnswer;
    }
    int setGroup(const std::string& group, const Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override {
        // The rep acted on is stored as the source and the target stays null, since nothing is
        // moved anywhere.
        started.push_back({"setGroup", TYOpCode::SetGroup, nullptr, rep, key, group, recursive});
        return startAnswer;
    }
    int setOwner(const std::string& owner, const Ref<TYGenericRep>& rep, const std::string& key,
                 int recursive) override {
        started.push_back({"setOwner", TYOpCode::SetOwner, nullptr, rep, key, owner, recursive});
        return startAnswer;
    }
    using TYFileSystemRep::operationFinished;
};

// Installs the doubles and a virtual-clock main loop; restores on exit.
class ModelFixture : public ::testing::Test {
protected:
    // Shared with the run loop, so a test moves the loop's time with clock->advance().
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    std::shared_ptr<platform::RunLoop> previousLoop;
    // GoogleTest builds a new fixture object for each test, so rows and records do not carry over
    // from one test to the next.
    Ref<FakePanel> panel = platform::make<FakePanel>();
    Ref<FakeAppController> app = platform::make<FakeAppController>();
    std::shared_ptr<FakeFileTypeServices> services = std::make_shared<FakeFileTypeServices>();
    Ref<FakeOperationClass> operationClass = platform::make<FakeOperationClass>();
    std::vector<std::string> logLines;
    std::function<void(const std::string&)> previousSink;
    int previousLevel = 0;

    void SetUp() override {
        // setMain returns the loop it replaces, which is kept so that TearDown can put it back.
        previousLoop = platform::RunLoop::setMain(std::make_shared<platform::RunLoop>(clock, clock));
        tyGlobals().processPanelManager = panel;
        tyGlobals().appDelegate = app;
        TYFileTypeServices::setShared(services);
        previousLevel = platform::logLevel();
        platform::setLogLevel(0);
        // The sink captures this fixture, so it has to be taken out again before the fixture is
        // destroyed.
        previousSink = platform::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    // A derived fixture calls this last, after unloading its sites, because it removes the globals
    // they may still use.
    void TearDown() override {
        clock->advance(10);   // let queued calls run while the doubles are there
        // Replaced only after the clock has advanced, so lines logged by the late calls still land
        // in logLines.
        platform::setLogSink(previousSink);
        platform::setLogLevel(previousLevel);
        TYFileTypeServices::setShared(nullptr);
        tyGlobals().reset();
        // Put back last, so that anything queued while the globals are being released goes to the
        // test's loop and not to the earlier one.
        platform::RunLoop::setMain(previousLoop);
    }

    Ref<TestSite> makeSite() {
        auto site = platform::make<TestSite>();
        // An ASSERT macro cannot be used in a function that returns a value, so a failed init() is
        // reported and the site is still returned.
        EXPECT_TRUE(site->init());
        site->operationClass = operationClass;
        return site;
    }
    // A rep of the site placed under the parent (or parentless).
    static Ref<TYFileRep> add(const Ref<TYFileRep>& parent, const std::string& name, TYFileType type,
                              const Ref<TYFileSystemRep>& site) {
        auto rep = TYFileRep::newWithType(type, name, site);
        if (parent) {
            // Both directions are linked by hand: the parent's list of children and the child's
            // link back. Without a parent, the rep knows only its site.
            parent->addFileRep(rep);
            rep->parent(parent);
        }
        return rep;
    }
    // Looks for the text anywhere within a single line; text that spans two log lines is not
    // found.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

}   // namespace modeltest
