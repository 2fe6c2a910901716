/*
 * Keeps the list of open documents and carries out the document commands on it. Documents enter
 * the list through createDocumentObjectOfClass, which numbers them, and leave it through freeDoc
 * or revert. The commands save, saveAs, revert and close act on the document that setCurrentDoc
 * last made current, and do nothing when there is none. Work that should not run inside the
 * present call, such as freeing a document, opening a file handed over by the system or updating
 * the windows, is queued as a selector for the main loop. The panels are loaded on demand with
 * this controller as owner, and awakeFromInterface picks up their outlets.
 */
#include "tessaray/framework/ui/ZNAppController.h"

#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "tessaray/framework/ui/ZNAdjFontTextField.h"
#include "tessaray/framework/ui/ZNClockView.h"
#include "tessaray/framework/ui/ZNCommandView.h"
#include "tessaray/framework/ui/ZNDocumentWindow.h"
#include "tessaray/framework/ui/ZNDocumentWindowController.h"
#include "tessaray/framework/ui/ZNKeyPanel.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/framework/ui/ZNValueListCell.h"
#include "tessaray/framework/ui/ZNValueListMatrix.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace tessaray {

using namespace platform;
using namespace platform::ui;

// Tag for the next document. It is only counted up, so no two documents of a run share a tag.
int ZNAppController::documentTag = 0;
// Counts the untitled names tried so far, not the untitled documents that are open.
int ZNAppController::untitledCount = 0;

namespace {

std::string L(const std::string& text) { return mainBundle().localizedString(text); }

// A selector of the controller whose method answers something (ignored here).
template <class R> Selector controllerAction(const std::string& name, R (ZNAppController::*m)(const Ref<Object>&)) {
    // The member pointer is captured by value and its result dropped, so methods that answer a
    // document and methods that answer nothing fit the same action list.
    return Selector(
        name,
        [m](Object* target, const Ref<Object>& arg) {
            // The cast gives null for a target of another class, and the action then does nothing.
            if (auto* c = dynamic_cast<ZNAppController*>(target)) (c->*m)(arg);
        },
        [](const Object* target) { return dynamic_cast<const ZNAppController*>(target) != nullptr; });
}

// Registration and queueFreeDoc share this one selector, so both use the same name and method. It
// is built on the first call.
const Selector& freeDocSelector() {
    static const Selector s = Selector::method<ZNAppController, ZNDocumentClass>("freeDoc:", &ZNAppController::freeDoc);
    return s;
}

}   // namespace

// The classes are registered along with the actions. freeDoc takes a document instead of a plain
// object, so it joins the list through freeDocSelector and not through controllerAction.
ZNAppController::ZNAppController() {
    registerFrameworkClasses();
    Actions::registerOnce<ZNAppController>({
        controllerAction("openFile:", &ZNAppController::openFile),
        controllerAction("newDocument:", &ZNAppController::newDocument),
        controllerAction("save:", &ZNAppController::save),
        controllerAction("saveAs:", &ZNAppController::saveAs),
        controllerAction("saveAll:", &ZNAppController::saveAll),
        controllerAction("revert:", &ZNAppController::revert),
        controllerAction("close:", &ZNAppController::close),
        controllerAction("showAllDocuments:", &ZNAppController::showAllDocuments),
        controllerAction("getPrefsPanel:", &ZNAppController::getPrefsPanel),
        controllerAction("getInspectorPanel:", &ZNAppController::getInspectorPanel),
        controllerAction("getInfoPanel:", &ZNAppController::getInfoPanel),
        freeDocSelector(),
    });
}

ZNAppController::~ZNAppController() = default;

// Null when the application has no delegate or one of another class, so callers test the result
// before using it.
ZNAppController* ZNAppController::shared() {
    return dynamic_cast<ZNAppController*>(Application::shared().delegate().get());
}

void ZNAppController::registerFrameworkClasses() {
    // The initialiser of a local static runs once, however many controllers are made or however
    // often this is called.
    static const bool done = [] {
        ClassRegistry& r = ClassRegistry::shared();
        r.registerClass<ZNAppController>("ZNAppController");
        r.registerClass<ZNDocumentWindow>("ZNDocumentWindow");
        // The name comes from ZNDocumentWindowBase and is not spelled out here, so a change of the
        // constant is followed.
        r.registerClass<ZNDocumentWindowController>(ZNDocumentWindowBase::kImplementationClass);
        r.registerClass<ZNKeyPanel>("ZNKeyPanel");
        r.registerClass<ZNAdjFontTextField>("ZNAdjFontTextField");
        r.registerClass<ZNClockView>("ZNClockView");
        r.registerClass<ZNCommandView>("ZNCommandView");
        r.registerClass<ZNValueListCell>("ZNValueListCell");
        r.registerClass<ZNValueListMatrix>("ZNValueListMatrix");
        // Gives internalError its alert panel. createDocumentObjectOfClass reports a failure this
        // way.
        setInternalErrorPresenter(
            [](const std::string& title, const std::string& message) { return Alert::runPanel(title, message, ""); });
        return true;
    }();
    (void)done;
}

void ZNAppController::queueUpdateWindows() {
    static const Selector s = Selector::method<Application>("updateWindows", &Application::updateWindows);
    queueSelector(Application::shared(), s);
}

// --- launching ------------------------------------------------------------------

void ZNAppController::applicationWillFinishLaunching() {
    // Set in the earlier of the two launch calls, so the handler is in place before
    // applicationDidFinishLaunching runs.
    Application::shared().setUncaughtExceptionHandler(&MyTopLevelErrorHandler);
}

void ZNAppController::applicationDidFinishLaunching() {
    docArray_.clear();
    if (accessoryView_) {
        // The view arrives inside a holder window of the main interface file.
        Window* holder = accessoryView_->window();
        // The holder is read before this step because a view taken out of its window no longer
        // leads to it. accessoryView_ keeps the view itself alive.
        accessoryView_->removeFromSuperview();
        if (holder) holder->orderOut();
    }
}

// Runs for the files loaded with this controller as owner, so also for the info panel.
// getInfoPanel depends on that: it tests infoPanel_ again straight after loading.
void ZNAppController::awakeFromInterface(InterfaceFile& file) {
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(prefManager_, "prefManager");
    take(inspectorManager_, "inspectorManager");
    take(infoPanel_, "infoPanel");
    take(versionText_, "versionText");
    take(accessoryView_, "accessoryView");
    take(documentMenu_, "documentMenu");
    take(toolsMenu_, "toolsMenu");
    take(editMenu_, "editMenu");
    take(windowsMiniaturize_, "windowsMiniaturize");
    take(windowsClose_, "windowsClose");
    take(editDelete_, "editDelete");
}

// --- documents ----------------------------------------------------------------

ZNDocumentFactory ZNAppController::documentClass() const { return documentClassOf<ZNDocumentClass>(); }

Ref<ZNDocumentClass> ZNAppController::createDocumentObjectOfClass(const ZNDocumentFactory& cls) {
    assertMainThread("ZNAppController::createDocumentObjectOfClass");
    // An empty factory means the default class, which a subclass chooses by overriding
    // documentClass.
    ZNDocumentFactory factory = cls ? cls : documentClass();
    Ref<ZNDocumentClass> doc = factory ? factory() : nullptr;
    // A document whose init fails is dropped here and takes the same path as one that could not be
    // made.
    if (doc && !doc->init()) doc = nullptr;
    if (!doc) {
        internalError(L("Could not allocate document object"));
        return nullptr;
    }
    // Numbered only after init has succeeded, so a failed attempt uses up no tag and adds nothing
    // to the list. The first document of a run gets 0.
    doc->setTag(documentTag++);
    queueUpdateWindows();
    docArray_.push_back(doc);
    return doc;
}

Ref<ZNDocumentClass> ZNAppController::openDocument(const std::string& path) {
    assertMainThread("ZNAppController::openDocument");
    if (path.empty()) return nullptr;
    // A path that is already open yields the existing document with its window in front, so one
    // file does not get two documents that could overwrite each other.
    if (Ref<ZNDocumentClass> open = findDocWithPath(path)) {
        if (open->window()) open->window()->makeKeyAndOrderFront();
        return open;
    }
    Ref<ZNDocumentClass> doc = createDocumentObjectOfClass(nullptr);
    if (!doc) return nullptr;
    if (!doc->openDocumentFile(path)) {
        // The document is already in the list at this point, so a failed load has to take it out
        // again. The removal happens on a later pass of the main loop.
        queueFreeDoc(doc);
        return nullptr;
    }
    if (doc->window()) doc->window()->makeKeyAndOrderFront();
    return doc;
}

// Unpacks a boxed path, which lets applicationOpenFile queue the opening as a selector with one
// object argument.
void ZNAppController::openDocumentNamed(const Ref<Object>& pathObject) {
    openDocument(unbox(pathObject).stringValue());
}

Ref<ZNDocumentClass> ZNAppController::newDocument(const Ref<Object>&) { return newDocumentOfClass(nullptr); }

Ref<ZNDocumentClass> ZNAppController::newDocumentOfClass(const ZNDocumentFactory& cls) {
    std::string home = FileManager::homeDirectory();
    std::string candidate;
    do {
        // The first name is UNTITLED, then UNTITLED1, UNTITLED2 and so on. If UNTITLED1 belongs to
        // an open document, the loop moves on to UNTITLED2. The counter is raised before the test,
        // so a name that was tried is not offered again in this run.
        candidate = untitledCount == 0 ? format("%s/UNTITLED", home) : format("%s/UNTITLED%d", home, untitledCount);
        ++untitledCount;
    } while (findDocWithPath(candidate));
    Ref<ZNDocumentClass> doc = createDocumentObjectOfClass(cls);
    if (!doc) return nullptr;
    doc->setDocumentPath(candidate);
    doc->setDocumentName(lastPathComponent(candidate));
    if (doc->window()) doc->window()->makeKeyAndOrderFront();
    queueUpdateWindows();
    return doc;
}

void ZNAppController::openFile(const Ref<Object>& sender) {
    if (!sender) return;
    OpenPanel panel;
    panel.setAllowsMultipleSelection(true);
    if (panel.runModal("", docExtensions()) != OpenPanel::OK) return;
    // Each file goes through openDocument, so one that is already open only comes to the front.
    for (const auto& path : panel.filenames()) openDocument(path);
}

// Null both when the current object has gone, since the reference is weak, and when it is not a
// framework document. Callers need only one test.
Ref<ZNDocumentClass> ZNAppController::currentDocument() const {
    return std::dynamic_pointer_cast<ZNDocumentClass>(currentDoc_.lock());
}

void ZNAppController::save(const Ref<Object>& sender) {
    Ref<ZNDocumentClass> doc = currentDocument();
    if (!doc || doc->documentName().empty()) return;
    // The search matches anywhere in the name, so UNTITLED3 counts as untitled too and has the
    // user choose a file first.
    if (doc->documentName().find(L("UNTITLED")) != std::string::npos)
        saveAs(sender);
    else
        doc->saveDocument();
}

void ZNAppController::saveAs(const Ref<Object>&) {
    Ref<ZNDocumentClass> doc = currentDocument();
    if (!doc) return;
    SavePanel panel;
    panel.setRequiredFileType("");
    if (panel.runModal() != SavePanel::OK || panel.filename().empty()) return;
    std::vector<std::string> ext = docExtensions();
    // With extensions, the first one is handed to insertExt, and if that answers nothing, nothing
    // is saved. Without extensions the name from the panel is used as it stands.
    std::optional<std::string> path =
        ext.empty() ? std::optional<std::string>(panel.filename()) : insertExt(panel.filename(), ext.front());
    if (path) doc->saveDocumentAs(*path);
}

bool ZNAppController::writeToFile(const std::string&) {
    saveAs(nullptr);
    return true;
}

void ZNAppController::saveAll(const Ref<Object>&) {
    // Works on a copy, so a change to docArray_ during a save cannot upset the loop, and the
    // copied references keep the documents alive meanwhile.
    auto docs = docArray_;
    for (auto& d : docs) d->saveDocument();
}

void ZNAppController::revert(const Ref<Object>&) {
    Ref<ZNDocumentClass> old = currentDocument();
    if (!old) return;
    if (old->documentName().find(L("UNTITLED")) != std::string::npos) {
        Alert::runPanel(L("Warning"), L("Document does not have a name, cannot revert..."), "");
        return;
    }
    std::string path = old->documentPath();
    // Must come before openDocument. With the old document still listed, findDocWithPath would
    // find it by its path and merely bring it to the front, edits included, instead of reading the
    // file again.
    docArray_.erase(std::remove(docArray_.begin(), docArray_.end(), old), docArray_.end());
    currentDoc_.reset();
    Application::shared().updateWindows();
    // If the file cannot be opened again, openDocument answers null and no document is current
    // afterwards.
    setCurrentDoc(openDocument(path));
    old.reset();   // the old document goes now, with its window
}

void ZNAppController::close(const Ref<Object>& sender) {
    // performClose gives the window's delegate its say, so windowShouldClose can ask about unsaved
    // edits and refuse.
    if (Ref<ZNDocumentClass> doc = currentDocument())
        if (doc->window()) doc->window()->performClose(sender);
}

void ZNAppController::freeDoc(const Ref<ZNDocumentClass>& doc) {
    assertMainThread("ZNAppController::freeDoc");
    if (logEnabled(4)) log(4, className(), "freeDoc:", "");
    if (!doc) return;
    // Has to be cleared by hand: the document lives on for 600 s below, so the weak reference
    // would keep answering it.
    if (currentDoc_.lock() == doc) currentDoc_.reset();
    // This reference outlives the list entry. The timer's empty function exists only to hold it,
    // and the document can go once that function is destroyed.
    Ref<ZNDocumentClass> keep = doc;
    docArray_.erase(std::remove(docArray_.begin(), docArray_.end(), doc), docArray_.end());
    queueUpdateWindows();
    // Messages already queued for the document still find it.
    RunLoop::main().performAfter(600.0, [keep] {});
}

// Queued so that a caller such as windowShouldClose can finish its work on the window before the
// document leaves the list.
void ZNAppController::queueFreeDoc(const Ref<ZNDocumentClass>& doc) { queueSelector(*this, freeDocSelector(), doc); }

// Compares the paths as plain text, so two spellings of one file count as different. The list is
// short enough to walk from the start, and the first match wins.
Ref<ZNDocumentClass> ZNAppController::findDocWithPath(const std::string& path) const {
    for (const auto& d : docArray_)
        if (d->documentPath() == path) return d;
    return nullptr;
}

Ref<ZNDocumentClass> ZNAppController::findDocWithTag(int tag) const {
    for (const auto& d : docArray_)
        if (d->tag() == tag) return d;
    return nullptr;
}

void ZNAppController::showAllDocuments(const Ref<Object>&) {
    // A copy again, because bringing a window to the front runs delegate code. The list is in
    // order of creation, so the newest document's window is brought forward last.
    auto docs = docArray_;
    for (auto& d : docs)
        if (d->window()) d->window()->makeKeyAndOrderFront();
}

// --- panels -----------------------------------------------------------------------

void ZNAppController::getPrefsPanel(const Ref<Object>&) {}

void ZNAppController::getInspectorPanel(const Ref<Object>&) { getInspectorPanelWithScreen(0); }

bool ZNAppController::getInspectorPanelWithScreen(int screen) {
    // The answer false tells ZNCommandView that the key was not meant for the inspector.
    if (screen < 0 || screen > 1) return false;
    if (!inspectorManager_) {
        std::string error;
        if (auto file = InterfaceFile::load("InspectorPanel", self(), &error))
            interfaces_.push_back(file);
        else
            log(0, className(), "getInspectorPanelWithScreen:", error);
    }
    return true;
}

void ZNAppController::getInfoPanel(const Ref<Object>&) {
    if (!infoPanel_) {
        std::string error;
        if (auto file = InterfaceFile::load("InfoPanel", self(), &error))
            interfaces_.push_back(file);
        else
            log(0, className(), "getInfoPanel:", error);
    }
    // Set on each call and not only after loading, so a version given later through setAppVersion
    // shows as well.
    if (versionText_) versionText_->setStringValue(appVersion());
    if (infoPanel_) infoPanel_->makeKeyAndOrderFront();
}

// --- state ------------------------------------------------------------------------

void ZNAppController::setCurrentDoc(const Ref<Object>& doc) {
    assertMainThread("ZNAppController::setCurrentDoc");
    // A weak reference, so being current does not keep a document alive.
    currentDoc_ = doc;
}

bool ZNAppController::applicationOpenFile(const std::string& path) {
    static const Selector openSelector =
        Selector::method<ZNAppController>("openDocument:", &ZNAppController::openDocumentNamed);
    std::string ext = pathExtension(path);
    for (const auto& e : docExtensions()) {
        if (e == ext) {
            // The opening runs later from the main loop. The answer true therefore means that the
            // extension was accepted, not that the document could be opened.
            queueSelector(*this, openSelector, box(path));
            return true;
        }
    }
    return false;
}

bool ZNAppController::applicationShouldTerminate() {
    // Held strongly, so the current object survives the review and can be made current again after
    // each save.
    Ref<Object> remembered = currentDoc_.lock();
    auto edited = [](const Ref<ZNDocumentClass>& d) { return d->window() && d->window()->isDocumentEdited(); };
    if (std::none_of(docArray_.begin(), docArray_.end(), edited)) return true;
    for (;;) {
        // Quit leaves without saving, Cancel stays in the program, and Review Unsaved goes on to
        // the questions below.
        int answer =
            Alert::runPanel(L("Quit"), L("There are edited documents"), L("Review Unsaved"), L("Quit"), L("Cancel"));
        if (answer == Alert::AlternateReturn) return true;
        if (answer == Alert::OtherReturn) return false;
        bool again = false;
        auto docs = docArray_;
        for (auto& d : docs) {
            if (!edited(d)) continue;
            int choice = Alert::runPanel(L("Review Unsaved"), format(L("Save changes to %@"), d->documentPath()),
                                         L("Save"), L("Discard"), L("Cancel"));
            if (choice == Alert::DefaultReturn) {
                // save works on the current document, so each edited one is made current for the
                // call. An untitled one thereby gets the save panel.
                setCurrentDoc(d);
                if (d->window()) d->window()->makeKeyAndOrderFront();
                save(nullptr);
                setCurrentDoc(remembered);
            } else if (choice == Alert::OtherReturn) {
                // Cancel ends only this round of questions and leads back to the first alert.
                // Documents saved before it stay saved, while discarded ones are still marked as
                // edited and are asked about again.
                again = true;
                break;
            }
        }
        if (!again) return true;
    }
}

}   // namespace tessaray
