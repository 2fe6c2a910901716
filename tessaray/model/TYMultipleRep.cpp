/*
 * Presents a list of file reps as one rep by combining the answers of its members: sums for sizes,
 * any-or-all tests for flags, joined lists for names and paths. The factory builds the rep by
 * class name and fills it, which also takes the parent from the first member. Both lists are
 * shared state under the tree lock; many methods copy a list under the lock and call the members
 * after releasing it. Deleting, replacing and partial opening put a question to the user before
 * going on. The local variant opens its members one by one, while the general one hands itself to
 * the file type services.
 */
#include "tessaray/model/TYMultipleRep.h"

#include "tessaray/foundation/NSArrayAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/model/TYAppControllerBase.h"
#include "tessaray/model/TYUserQuestion.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYFileTypeServices.h"
#include "tessaray/model/TYLocalMultipleRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/Sleeper.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <mutex>

namespace tessaray {

namespace {

using Guard = std::unique_lock<TYTreeLock>;

std::string L(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

// Answers 1 for the default button, 0 for the alternate one and another value for the third, as
// the callers here read it. Without an app delegate no sheet appears and the answer is 1, the
// default button. The text goes in as an argument of "%@", so a percent sign in a file name is not
// read as a format.
int alertInViewer(const std::string& title, const std::string& defaultButton, const std::string& alternateButton,
                  const std::string& otherButton, const std::string& text) {
    auto controller = tyGlobals().appDelegate;
    if (!controller) return 1;
    return controller->runAlertSheetInWindow(controller->currentViewerWindow(), title, defaultButton, alternateButton,
                                             otherButton, nullptr, "%@", {text});
}

}   // namespace

TYMultipleRep::TYMultipleRep() { filename(L("Multiple Selection")); }

std::string TYMultipleRep::itemsName(std::size_t count) {
    return platform::format(L("%d items"), static_cast<long long>(count));
}

// Replaces the Folder type the factories start with. The list setter then also sets the parent, so
// both factories end in the same state.
void TYMultipleRep::setUpSelection(const RepArray& reps) {
    fileType(TYFileType::Multiple);
    selectedArray(reps);
}

void TYMultipleRep::registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = platform::ClassRegistry::shared();
        registry.registerClass<TYMultipleRep>("TYMultipleRep");
        registry.registerClass<TYLocalMultipleRep>("TYLocalMultipleRep");
    });
}

// The classes must be registered before makeAs can find one by name, so this calls registerClasses
// itself; call_once makes repeated calls cheap.
platform::Ref<TYMultipleRep> TYMultipleRep::newWithReps(const std::string& className, const RepArray& reps,
                                                        const platform::Ref<TYFileSystemRep>& site) {
    if (reps.empty()) return nullptr;
    registerClasses();
    auto rep = platform::ClassRegistry::shared().makeAs<TYMultipleRep>(className);
    if (!rep) return nullptr;
    rep->initWithFileType(TYFileType::Folder);
    rep->fsRep(site);
    rep->filename(itemsName(reps.size()));
    // A negative size means unknown; sizeString and collectRecursiveSize store the real sum later.
    rep->fSize(-1.0);
    rep->setUpSelection(reps);
    return rep;
}

// ---- members --------------------------------------------------------------------------------

TYFileRep::RepArray TYMultipleRep::selectedArray() {
    Guard guard(treeLock());
    return selectedArray_;
}

void TYMultipleRep::selectedArray(const RepArray& reps) {
    // Declared outside the locked block so that the previous members are released only after the
    // lock is gone; dropping a last reference runs a destructor, which should not happen under the
    // lock.
    RepArray old;
    {
        Guard guard(treeLock());
        // An equal list changes nothing, and the parent stays as it was too.
        if (reps == selectedArray_) return;
        old = std::move(selectedArray_);
        selectedArray_ = reps;
    }
    parent(reps.empty() ? nullptr : reps.front()->parent());
}

TYFileRep::RepArray TYMultipleRep::filesToOpen() const {
    Guard guard(treeLock());
    return filesToOpen_;
}

void TYMultipleRep::filesToOpen(const RepArray& reps) {
    // Declared before the guard, so it is destroyed after it and the old references are dropped
    // without the lock.
    RepArray old;
    Guard guard(treeLock());
    old = std::move(filesToOpen_);
    filesToOpen_ = reps;
}

// Compares references, not paths: a different rep for the same file is not found.
bool TYMultipleRep::includesRep(const platform::Ref<TYFileRep>& rep) const {
    Guard guard(treeLock());
    return std::find(selectedArray_.begin(), selectedArray_.end(), rep) != selectedArray_.end();
}

// ---- aggregated answers -------------------------------------------------------------------------

void TYMultipleRep::repStatus(TYRepStatus /*status*/) { storeRepStatus(TYRepStatus::Valid); }

int TYMultipleRep::numberOfReps() const {
    Guard guard(treeLock());
    return static_cast<int>(selectedArray_.size());
}

std::string TYMultipleRep::localOpenPath() const {
    auto folder = parent();
    return folder ? folder->fullPath() : "";
}

// Joins the first member's folder and the selection's own name, so three items in /tmp give
// "/tmp/3 items", a label and not the path of a real entry. Without a folder only the name is
// left. The members are copied first so that the folder is asked without the lock.
std::string TYMultipleRep::fullPath() const {
    RepArray members;
    {
        Guard guard(treeLock());
        members = selectedArray_;
    }
    auto folder = members.empty() ? nullptr : members.front()->parent();
    if (!folder) return filename();
    auto site = fsRep();
    return stringByAppendingPathComponent(folder->fullPath(), filename(), site ? site->separatorChar() : '/');
}

platform::Ref<platform::Object> TYMultipleRep::fileIcon() {
    auto services = TYFileTypeServices::shared();
    return services ? services->namedImage("multiple") : nullptr;
}

std::string TYMultipleRep::longDataString() { return platform::format("%@ %@", filename(), sizeString()); }

std::string TYMultipleRep::sizeString() {
    double sum = 0;
    for (const auto& member : selectedArray()) {
        const double size = member->fSize();
        // One unknown size makes the sum meaningless, so the loop ends before anything is stored.
        // Members of 100 and 250 store 350, which the base class then turns into text.
        if (size < 0) return "";
        sum += size;
    }
    fSize(sum);
    return TYFileRep::sizeString();
}

// Asks the members to collect their sizes anew, unlike sizeString, which uses the sizes they
// already hold. Storing the sum lets the base class show it.
double TYMultipleRep::collectRecursiveSize() {
    double sum = 0;
    for (const auto& member : selectedArray()) sum += member->collectRecursiveSize();
    fSize(sum);
    return sum;
}

// One folder among the members is enough; an empty selection answers false.
bool TYMultipleRep::isDirectory() const {
    Guard guard(treeLock());
    return std::any_of(selectedArray_.begin(), selectedArray_.end(), [](const auto& m) { return m->isDirectory(); });
}

// True only when the last member is gone too; a partly deleted selection still counts as present.
// Like the other all_of tests, it answers true for an empty list.
bool TYMultipleRep::isDeleted() const {
    Guard guard(treeLock());
    return std::all_of(selectedArray_.begin(), selectedArray_.end(),
                       [](const auto& m) { return m->repStatus() == TYRepStatus::Deleted; });
}

bool TYMultipleRep::isReadable() const {
    Guard guard(treeLock());
    return std::all_of(selectedArray_.begin(), selectedArray_.end(), [](const auto& m) { return m->isReadable(); });
}

bool TYMultipleRep::isWritable() const {
    Guard guard(treeLock());
    return std::all_of(selectedArray_.begin(), selectedArray_.end(), [](const auto& m) { return m->isWritable(); });
}

// Works on a copy, so the members are asked without the lock. A single member that cannot be
// opened makes this false, although openDocumentInApp still offers to open the others.
bool TYMultipleRep::isOpenable() {
    for (const auto& member : selectedArray())
        if (!member->isOpenable()) return false;
    return true;
}

// Takes a pointer to a const getter so that owner and group share one loop. Members with "staff"
// and "staff" give "staff"; "staff" and "wheel" give the "Multiple Selection" text, as does a list
// with no value at all. Empty values before the first non-empty one are passed over.
std::string TYMultipleRep::sharedValue(std::string (TYFileRep::*field)() const) const {
    RepArray members;
    {
        Guard guard(treeLock());
        members = selectedArray_;
    }
    std::string value;
    for (const auto& member : members) {
        const std::string v = ((*member).*field)();
        if (value.empty())
            value = v;
        else if (v != value)
            return L("Multiple Selection");
    }
    return value.empty() ? L("Multiple Selection") : value;
}

std::string TYMultipleRep::fileOwner() const { return sharedValue(&TYFileRep::fileOwner); }

std::string TYMultipleRep::fileGroup() const { return sharedValue(&TYFileRep::fileGroup); }

StringArray TYMultipleRep::fileNameArray() const {
    Guard guard(treeLock());
    return nameArrayForFiles(selectedArray_);
}

std::string TYMultipleRep::fileNameList() const { return componentsJoinedByString(fileNameArray(), " "); }

StringArray TYMultipleRep::filePathArray() const {
    RepArray members;
    {
        Guard guard(treeLock());
        members = selectedArray_;
    }
    StringArray paths;
    for (const auto& member : members) paths.push_back(member->fullPath());
    return paths;
}

std::string TYMultipleRep::filePathList() const { return componentsJoinedByString(filePathArray(), " "); }

std::string TYMultipleRep::assembleFileNames() const { return componentsJoinedByString(fileNameArray(), " "); }

// A flat list of pairs: each name is followed by the name of its duplicate, so member i sits at 2i
// and its new name at 2i+1. Keep the order, since the pairing exists only by position.
StringArray TYMultipleRep::duplicateNameList() const {
    RepArray members;
    {
        Guard guard(treeLock());
        members = selectedArray_;
    }
    StringArray names;
    for (const auto& member : members) {
        names.push_back(member->filename());
        names.push_back(member->duplicateName());
    }
    return names;
}

// The members' own results are dropped; the answer is 1 whatever they say.
int TYMultipleRep::validateRep() {
    for (const auto& member : selectedArray()) member->validateRep();
    return 1;
}

// Marks the members and what lies below them for loading again. The selection's own status is left
// alone because it stays Valid.
void TYMultipleRep::invalidateStatus() {
    for (const auto& member : selectedArray()) member->recursiveStatus(TYRepStatus::NotLoaded);
}

void TYMultipleRep::getSizeInfo() {
    for (const auto& member : selectedArray()) member->getSizeInfo();
}

void TYMultipleRep::deleteSelf() {
    // The loop runs over a copy, so a change to the selection while members delete themselves
    // cannot upset it.
    for (const auto& member : selectedArray()) member->deleteSelf();
}

// ---- operations -----------------------------------------------------------------------------------

void TYMultipleRep::fileOp(TYOpCode op, const platform::Ref<TYFileRep>& source) {
    assertMainThread("TYMultipleRep::fileOp");
    using enum codes::TYOpCode;
    // A new folder or file needs one target folder, which a selection of several entries does not
    // give.
    if (createsItem(op)) return;
    if (opInfo(op).kind == TYFileOpKind::Delete) {
        const RepArray members = selectedArray();
        StringArray names;
        // Up to nine members are named in the question; with more, the name list stays empty.
        if (members.size() <= 9)
            for (const auto& member : members) names.push_back(member->filename());
        const std::string message =
            platform::format(L("Do you really want to delete files %@?"), componentsJoinedByString(names, ","));
        auto site = fsRep();
        // The meaning of the buttons depends on the site. With a Trash, 1 deletes, 0 changes the
        // op to MoveToTrash and the third button cancels. Without one there are two buttons, and
        // any answer but 1 cancels.
        if (site && site->canMoveToTrash()) {
            const int answer = alertInViewer(L("Alert"), L("Delete"), L("Move To Trash"), L("Cancel"), message);
            if (answer == 0)
                op = MoveToTrash;
            else if (answer != 1)
                return;
        } else if (alertInViewer(L("Alert"), L("Delete"), L("Cancel"), "", message) != 1) {
            return;
        }
    }
    // Reached after a confirmed removal, or directly for other ops; op may by now be MoveToTrash
    // instead of the code passed in.
    TYFileRep::fileOp(op, source);
}

// Returns the members to process and lists in filesToReplace the entries they will replace. An
// empty list means that everything was skipped, while nullopt means the user stopped, so callers
// must tell the two apart.
std::optional<TYFileRep::RepArray> TYMultipleRep::assembleFilesForOp(TYOpCode op,
                                                                     const platform::Ref<TYFileRep>& target,
                                                                     RepArray* filesToReplace, const std::string& key) {
    if (filesToReplace) filesToReplace->clear();
    const RepArray members = selectedArray();
    // Ops that never ask, or do not ask within the entry's own folder, take all members unchanged.
    if (!target || !asksBeforeReplacing(op, target == parent())) return members;
    const bool warn = platform::UserDefaults::standard().boolean("TYOverwriteWarning");
    // A folder never opened is read first, so that the names it holds are asked about.
    if (warn)
        if (auto site = target->fsRep()) site->knowNamesIn(target);
    RepArray taken;
    int applyToAll = 0;
    int lastAnswer = 1;
    for (const auto& member : members) {
        // With the overwrite warning turned off nothing is looked up, so every member is taken and
        // filesToReplace stays empty.
        auto existing = warn ? target->fileWithName(member->filename()) : nullptr;
        if (!existing) {
            taken.push_back(member);
            continue;
        }
        // The entry found is the member itself, perhaps through another rep, so it is left out
        // without a question; replacing it would mean replacing a file with itself.
        if (existing == member || existing->fullPath() == member->fullPath()) continue;
        if (!applyToAll) {
            TYUserQuestion question{key,       L("File Operation"), L("Replace"),
                                    L("Skip"), L("Stop"),           member->fileComparisonMessageWithRep(existing),
                                    true,      applyToAll};
            lastAnswer = askUserAndWait(question, 1);
            // Once the box is ticked, lastAnswer serves for the remaining conflicts. With three
            // conflicts and Skip plus the box on the first, the other two are skipped silently.
            applyToAll = question.repeat;
        }
        if (lastAnswer == 1) {
            if (filesToReplace) filesToReplace->push_back(existing);
            taken.push_back(member);
        } else if (lastAnswer != 0) {
            // Stop abandons the whole operation, including replacements already agreed to, so the
            // list is emptied as well.
            if (filesToReplace) filesToReplace->clear();
            return std::nullopt;
        }
    }
    return taken;
}

TYFileRep::RepArray TYMultipleRep::openableMembers(bool* someNot) {
    RepArray openable;
    *someNot = false;
    for (const auto& member : selectedArray()) {
        if (member->isOpenable())
            openable.push_back(member);
        else
            *someNot = true;
    }
    return openable;
}

int TYMultipleRep::openDocumentInApp(const std::string& application) {
    assertMainThread("TYMultipleRep::openDocumentInApp");
    bool someNot = false;
    RepArray openable = openableMembers(&someNot);
    if (openable.empty()) {
        alertInViewer(L("Alert"), "", "", "", L("None of the selected documents can be opened"));
        return 0;
    }
    // Cancel is the default button here, so only answer 0, the alternate button, goes on. A
    // missing app delegate answers 1 and therefore opens nothing.
    if (someNot && alertInViewer(L("Alert"), L("Cancel"), L("Open the Others"), "",
                                 L("Some of the selected documents cannot be opened")) != 0)
        return 0;
    // Must come before openNewDocument, which receives the selection itself and not the list of
    // openable members.
    filesToOpen(openable);
    auto site = fsRep();
    if (auto services = TYFileTypeServices::shared())
        services->openNewDocument(selfAs<TYFileRep>(), application, site ? site->monitoresDocs() : 0);
    return 0;
}

void TYMultipleRep::unload() {
    // Take over both lists under the lock and release them when the method ends, after the base
    // class has unloaded. The clear calls are needed because a moved-from vector has no guaranteed
    // content.
    RepArray members, toOpen;
    {
        Guard guard(treeLock());
        members = std::move(selectedArray_);
        toOpen = std::move(filesToOpen_);
        selectedArray_.clear();
        filesToOpen_.clear();
    }
    TYFileRep::unload();
}

// ---- the local selection ----------------------------------------------------------------------------

platform::Ref<TYFileRep> TYLocalMultipleRep::setupForFileOp(TYOpCode op, const platform::Ref<TYFileRep>& source,
                                                            const platform::Ref<TYInfoDictionary>& info) {
    // A local selection refuses to set up a duplicate and answers null before the base class does
    // any work.
    if (opInfo(op).kind == TYFileOpKind::Duplicate) return nullptr;
    return TYMultipleRep::setupForFileOp(op, source, info);
}

int TYLocalMultipleRep::openDocumentInApp(const std::string& application) {
    assertMainThread("TYLocalMultipleRep::openDocumentInApp");
    bool someNot = false;
    RepArray openable = openableMembers(&someNot);
    if (openable.empty()) {
        alertInViewer(L("Alert"), "", "", "", L("None of the selected documents can be opened"));
        return 0;
    }
    if (someNot && alertInViewer(L("Alert"), L("Cancel"), L("Open Others"), "",
                                 L("Some of the selected documents cannot be opened")) != 0)
        return 0;
    // Each member opens itself with the application, so filesToOpen is not used. With three
    // members the first opens, one second passes, and the second and third follow without another
    // pause. The result is 1, where the general selection answers 0.
    for (std::size_t i = 0; i < openable.size(); ++i) {
        // The first application gets a second to start before the others.
        if (i == 1) platform::Sleeper::shared().sleep(1.0);
        openable[i]->openDocumentInApp(application);
    }
    return 1;
}

}   // namespace tessaray
