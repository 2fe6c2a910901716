// The framework's application controller and the base of the program's
// application delegate: the list of open documents (which owns them), new,
// opened, saved, reverted and freed documents, untitled naming, the current
// document, the inspector and info panels, and the review of edited
// documents before quitting. Main thread only.
#pragma once

#include "tessaray/framework/ZNDocumentClass.h"
#include "tessaray/framework/ZNDocumentControllerBase.h"
#include "platform/core/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceFile.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {
class Menu;
class MenuItem;
class Panel;
class TextField;
class View;
}   // namespace platform::ui

namespace tessaray {

// A document class: makes new, not yet initialised documents of one class.
using ZNDocumentFactory = std::function<platform::Ref<ZNDocumentClass>()>;
template <class T> ZNDocumentFactory documentClassOf() {
    return [] { return platform::Ref<ZNDocumentClass>(platform::make<T>()); };
}

class ZNAppController : public platform::Object,
                        public ZNDocumentControllerBase,
                        public platform::ui::ApplicationDelegate,
                        public platform::ui::InterfaceAwaking {
public:
    // init: the version is "0.01".
    ZNAppController();
    ~ZNAppController() override;

    // The application's delegate when it is a ZNAppController.
    static ZNAppController* shared();
    // Registers the framework's classes for interface files (by name).
    static void registerFrameworkClasses();
    // Asks the application to update its windows 0.1 s from now (coalesced).
    static void queueUpdateWindows();

    // --- launching and quitting -------------------------------------------
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    bool applicationShouldTerminate() override;
    // A file handed over by the system: taken when its extension is one of docExtensions.
    bool applicationOpenFile(const std::string& path) override;
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;

    // --- documents ----------------------------------------------------
    virtual ZNDocumentFactory documentClass() const;
    virtual std::vector<std::string> docExtensions() const { return {"starter"}; }
    // A new document of the class (documentClass() when none) in the list;
    // nullptr after the alert "Internal Error" when none could be made.
    virtual platform::Ref<ZNDocumentClass> createDocumentObjectOfClass(const ZNDocumentFactory& cls);
    virtual platform::Ref<ZNDocumentClass> openDocument(const std::string& path);
    virtual platform::Ref<ZNDocumentClass> newDocument(const platform::Ref<platform::Object>& sender);
    virtual platform::Ref<ZNDocumentClass> newDocumentOfClass(const ZNDocumentFactory& cls);
    virtual void openFile(const platform::Ref<platform::Object>& sender);
    virtual void save(const platform::Ref<platform::Object>& sender);
    virtual void saveAs(const platform::Ref<platform::Object>& sender);
    virtual bool writeToFile(const std::string& path);
    virtual void saveAll(const platform::Ref<platform::Object>& sender);
    virtual void revert(const platform::Ref<platform::Object>& sender);
    virtual void close(const platform::Ref<platform::Object>& sender);
    // Drops the document from the list; it is released 600 s later.
    void freeDoc(const platform::Ref<ZNDocumentClass>& doc) override;
    // freeDoc on a later pass of the main loop (coalesced per document).
    void queueFreeDoc(const platform::Ref<ZNDocumentClass>& doc);
    platform::Ref<ZNDocumentClass> findDocWithPath(const std::string& path) const;
    platform::Ref<ZNDocumentClass> findDocWithTag(int tag) const;
    void showAllDocuments(const platform::Ref<platform::Object>& sender);
    const std::vector<platform::Ref<ZNDocumentClass>>& docArray() const override { return docArray_; }

    // --- panels -------------------------------------------------------
    void getPrefsPanel(const platform::Ref<platform::Object>& sender);
    virtual void getInspectorPanel(const platform::Ref<platform::Object>& sender);
    // Screens 0 and 1; loads "InspectorPanel" on first use. False for others.
    virtual bool getInspectorPanelWithScreen(int screen);
    virtual void getInfoPanel(const platform::Ref<platform::Object>& sender);

    // --- state --------------------------------------------------------
    // The current document (a document or a viewer's controller; not retained).
    virtual void setCurrentDoc(const platform::Ref<platform::Object>& doc);
    platform::Ref<platform::Object> currentDoc() const override { return currentDoc_.lock(); }
    void* controllerZone() const { return nullptr; }
    virtual std::string appVersion() const { return appVersion_; }
    void setAppVersion(const std::string& version) { appVersion_ = version; }
    platform::Ref<platform::Object> appServer() const { return appServer_; }
    void setAppServer(const platform::Ref<platform::Object>& server) { appServer_ = server; }

    // The counters of the run.
    static int documentTag;
    static int untitledCount;

protected:
    // The current document as a document of the framework (nullptr for a viewer).
    platform::Ref<ZNDocumentClass> currentDocument() const;
    void openDocumentNamed(const platform::Ref<platform::Object>& pathObject);

    std::vector<platform::Ref<ZNDocumentClass>> docArray_;
    platform::Weak<platform::Object> currentDoc_;
    platform::Ref<platform::Object> prefManager_;
    platform::Ref<platform::Object> inspectorManager_;
    platform::Ref<platform::ui::Window> infoPanel_;
    platform::Ref<platform::ui::TextField> versionText_;
    std::string appVersion_ = "0.01";
    platform::Ref<platform::ui::View> accessoryView_;
    platform::Ref<platform::Object> appServer_;
    platform::Ref<platform::ui::Menu> documentMenu_, toolsMenu_, editMenu_;
    platform::Ref<platform::ui::MenuItem> windowsMiniaturize_, windowsClose_, editDelete_;
    // Interface files loaded with the controller as owner, kept for the run.
    std::vector<platform::Ref<platform::ui::InterfaceFile>> interfaces_;
};

}   // namespace tessaray
