#include "tessaray/app/TYApplication.h"
#include "tessaray/app/TYAppController.h"

#include "tessaray/filetypes/TYDocumentMonitor.h"
#include "tessaray/foundation/NSObjectAdditions.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Selector.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/workspace/Workspace.h"
#include "tessaray/views/TYDisplayManager.h"
#include "tessaray/views/TYFSView.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;
using platform::Selector;

namespace {

Ref<TYAppController> controller() { return std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate); }

const Selector& inspectorSelector() {
    static const Selector s =
        Selector::method<TYAppController>("getInspectorPanel:", &TYAppController::getInspectorPanel);
    return s;
}
const Selector& processPanelSelector() {
    static const Selector s = Selector::method<TYAppController>("getProcessPanel:", &TYAppController::getProcessPanel);
    return s;
}
const Selector& goToFolderSelector() {
    static const Selector s = Selector::method<TYAppController>("goToFolder:", &TYAppController::goToFolder);
    return s;
}

}   // namespace

TYApplication::TYApplication() {
    ui::Actions::registerOnce<TYApplication>({
        Selector::method<TYApplication>("selectAll:", &TYApplication::selectAll),
    });
}

TYApplication::~TYApplication() {
    if (terminationObserver_) platform::NotificationCenter::defaultCenter().removeObserver(terminationObserver_);
}

TYApplication& TYApplication::create(int& argc, char** argv) {
    auto& app = ui::Application::create(argc, argv, [] { return platform::make<TYApplication>(); });
    initialize();
    return static_cast<TYApplication&>(app);
}

void TYApplication::initialize() {
    static const bool done = [] {
        ui::Window::setPathMenuProvider(&TYApplication::fillPathMenu);
        ui::Toolbar::setConfigurationSavedHandler(&TYApplication::toolbarConfigurationSaved);
        return true;
    }();
    (void)done;
}

void TYApplication::sendEvent(const ui::Event& event) {
    const unsigned flags = event.modifierFlags() & ui::DeviceIndependentModifierFlagsMask;
    if (event.type() == ui::EventType::KeyDown && flags == ui::CommandKeyMask) {
        const std::string& characters = event.characters();
        if (auto delegate = controller(); delegate && (characters == "1" || characters == "." || characters == "`")) {
            if (characters == "1")
                queueSelector(*delegate, inspectorSelector());
            else if (characters == ".")
                queueSelector(*delegate, processPanelSelector());
            else
                queueSelector(*delegate, goToFolderSelector(), nullptr);
            return;
        }
    }
    ui::Application::sendEvent(event);
}

void TYApplication::observeApplicationTermination() {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (terminationObserver_) center.removeObserver(terminationObserver_);
    terminationObserver_ = center.addObserver(platform::DidTerminateApplicationNotification,
                                              [this](const platform::Notification& n) { workspaceAppQuit(n); });
}

void TYApplication::workspaceAppQuit(const platform::Notification& notification) {
    TYDocumentMonitor::workspaceAppQuit(notification);
}

void TYApplication::arrowKeyDown(const ui::Event& event) {
    if (auto delegate = controller())
        if (auto viewer = delegate->currentDisplayManager()) viewer->arrowKeyDown(event);
}

void TYApplication::arrowKeyUp(const ui::Event& event) {
    if (auto delegate = controller())
        if (auto viewer = delegate->currentDisplayManager()) viewer->arrowKeyUp(event);
}

void TYApplication::selectAll(const Ref<platform::Object>& sender) {
    if (auto delegate = controller())
        if (auto viewer = delegate->currentDisplayManager()) viewer->selectAll(sender);
}

void TYApplication::fillPathMenu(ui::Window& window, ui::Menu& menu) {
    ui::Window* clicked = viewerGlobals().currentWindow;
    if (clicked != &window) return;
    auto viewer = std::dynamic_pointer_cast<TYDisplayManager>(window.delegate());
    if (!viewer) return;
    menu.removeAllItems();
    auto view = viewer->currentViewer();
    Ref<TYFileRep> rep = view ? view->directoryRep() : nullptr;
    auto site = rep ? rep->fsRep() : nullptr;
    const bool homeOnly = site && site->homeOnly();
    static const Selector goToFolder =
        Selector::method<TYDisplayManager, ui::MenuItem>("goToFolderFromMenu:", &TYDisplayManager::goToFolderFromMenu);
    while (rep) {
        auto item = menu.addItem(rep->filename(), goToFolder);
        item->setEnabled(true);
        if (auto icon = std::dynamic_pointer_cast<TYImage>(rep->fileIcon())) item->setImage(icon->smallImage());
        item->setRepresentedObject(rep);
        item->setTarget(viewer);
        if (homeOnly && rep->isHomeDirectory()) break;
        auto parent = rep->parent();
        if (parent == rep) break;
        rep = parent;
    }
}

void TYApplication::toolbarConfigurationSaved(const std::string& name) {
    if (auto delegate = controller()) delegate->defaultToolbarID(name);
}

}   // namespace tessaray
