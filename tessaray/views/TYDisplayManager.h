// The manager of one viewer window: the site, the viewer root, the current
// rep, the installed view, the shelf, the status bar with its progress, the
// column bookkeeping, the keys and the back/forward history. Main thread.
#pragma once

#include "tessaray/model/TYDisplayManagerBase.h"
#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYViewerTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ScrollView;
class Box;
class Button;
class Event;
class MenuItem;
class Menu;
class Panel;
class Pasteboard;
class PopUpButton;
class ProgressIndicator;
class TextField;
class View;
}   // namespace platform::ui

namespace tessaray {

class TYFolderSummary;

class TYFSScrollView;
class TYFSView;
class TYHistoryNode;
class TYIconViewMatrix;
class TYInspectorCell;
class TYShelfMatrix;
class TYSplitView;

// Identifiers of the viewer's toolbar items.
extern const char* const NavigateToolbarItemIdentifier;
extern const char* const MoveToTrashToolbarItemIdentifier;
extern const char* const DeleteToolbarItemIdentifier;
extern const char* const InfoToolbarItemIdentifier;
extern const char* const ReloadToolbarItemIdentifier;
extern const char* const ViewTypeToolbarItemIdentifier;
extern const char* const FTPStyleToolbarItemIdentifier;
extern const char* const FilterToolbarItemIdentifier;
extern const char* const SortToolbarItemIdentifier;

class TYDisplayManager : public platform::Object,
                         public TYDisplayManagerBase,
                         public platform::ui::WindowDelegate,
                         public platform::ui::SplitViewDelegate,
                         public platform::ui::InterfaceAwaking,
                         public platform::ui::ToolbarDelegate,
                         public platform::ui::ToolbarItemValidation,
                         public platform::ui::MenuItemValidation {
public:
    using RepRef = platform::Ref<TYFileRep>;
    using SiteRef = platform::Ref<TYFileSystemRep>;

    // Makes a view of a kind for a manager (one factory per TYViewerStyle).
    using ViewFactory = std::function<platform::Ref<TYFSView>(int style, const platform::ui::Rect& frame)>;
    static void setViewFactory(int style, ViewFactory factory);
    // Back to the built-in views of every kind.
    static void resetViewFactories();

    // Registers the class side under "TYDisplayManager" and the classes of
    // the interface files.
    static void registerClasses();

    // A manager with its interface file "FileViewer" loaded.
    static platform::Ref<TYDisplayManager> newManager();
    TYDisplayManager();
    ~TYDisplayManager() override;
    // Loads "FileViewer" with the manager as owner; false with an error text.
    virtual bool init(std::string* error = nullptr);
    virtual std::string nibName() const { return "FileViewer"; }

    // --- creation (class side) --------------------------------------------
    static platform::Ref<TYDisplayManager> getNewViewerRootedAt(const RepRef& root, const SiteRef& site,
                                                                const platform::Ref<TYDisplayManager>& model, int mode,
                                                                int type, const RepRef& rep);
    static platform::Ref<TYDisplayManager> duplicateViewer(const platform::Ref<TYDisplayManager>& model);
    // The manager made for a new viewer of this class (the local viewer
    // overrides it).
    virtual platform::Ref<TYDisplayManager> makeSameKind() const;

    // --- TYDisplayManagerBase --------------------------------------------------
    std::string displayID() const override { return displayID_; }
    void displayID(const std::string& id) { displayID_ = id; }
    platform::Ref<platform::ui::Window> window() const override { return window_; }
    bool isWindowVisible() const override { return window_ && window_->isVisible(); }
    std::vector<RepRef> displayedReps() const override;
    void unload() override;
    void hasTerminated(int flag) override;
    int hasTerminated() const { return hasTerminated_; }
    void displayWindow(int flag) override;
    void updateViewer() override;
    void resetDisplays() override;
    void updateDisplays() override;
    void pathDeleted(const std::string& path) override;
    void displayAvailSpace() override;
    void selectParentOf(const RepRef& rep) override;
    // The argument is the drag menu's chosen item.
    void dragMenuCallBack(const platform::Ref<platform::Object>& argument) override;
    void operationStarted() override;
    void removeProgressBar() override;
    void percentOfProgress(int percent, const std::string& key) override;
    void operationFinished(const platform::Ref<TYProcessCellBase>& cell) override;
    // The load road without its answer (what the site asks).
    void loadRep(const RepRef& rep) override { loadRepAnswer(rep); }
    void setupToolbar(const std::string& configurationName) override;
    // Sets up the info boxes (kept out of the window until the column
    // browser shows one).
    void setupInspector() override;
    void initRep(const RepRef& rep) override { initRep_ = rep; }
    RepRef initRep() const { return initRep_; }
    void fileSystemRep(const SiteRef& site) override;
    SiteRef fileSystemRep() const { return fileSystemRep_.lock(); }

    // --- saved state ------------------------------------------------------------
    // The viewer's entry of the site document, and the viewer restored from
    // one (1 when restored or terminated, 0 when not restored).
    platform::Dictionary stateDict() const override;
    void loadFromDict(const platform::Dictionary& dict) override { (void)loadFromDictAnswer(dict); }
    virtual int loadFromDictAnswer(const platform::Dictionary& dict);
    // Makes the shelf of a new window (the local viewer's has local slots).
    using ShelfMatrixFactory = std::function<platform::Ref<TYShelfMatrix>(const platform::ui::Rect& frame)>;
    virtual ShelfMatrixFactory shelfMatrixClass() const;
    // Whether the window's toolbar is shown (the flag of the saved state;
    // kept until the window has a toolbar).
    int toolbarVisible() const;
    void toolbarVisible(int flag);

    // --- showing a rep --------------------------------------------------------
    // Shows the rep and answers the rep made current (null when none).
    RepRef loadRepAnswer(const RepRef& rep);
    void cleanLoadRep(const RepRef& rep);
    virtual void loadRepResetHistory(const RepRef& rep, int flag);
    RepRef currentFileRep() const { return currentFileRep_; }
    virtual void currentFileRep(const RepRef& rep);
    void open(const platform::Ref<platform::Object>& sender);
    void openAsDirectory(const platform::Ref<platform::Object>& sender);
    void openRepAsDirectory(const RepRef& rep);
    void updateCurrentDirectory(const platform::Ref<platform::Object>& sender);
    bool usesRep(const RepRef& rep) const;
    std::vector<std::string> pathComponentsOfRep(const RepRef& rep) const;
    void setNeedsDisplay(int flag);

    // --- operations -------------------------------------------------------------
    void fileOp(TYOpCode op);
    void moveToTrash(const platform::Ref<platform::Object>& sender);
    void destroy(const platform::Ref<platform::Object>& sender);
    void download(const platform::Ref<platform::Object>& sender);
    void getProcessPanel(const platform::Ref<platform::Object>& sender);
    void getInspectorPanel(const platform::Ref<platform::Object>& sender);

    // --- layout ----------------------------------------------------------------
    void setupWindow(double height, double leftOffset, double rightOffset, int viewerType, int columnWidth,
                     int shelfRows, int visible, int needsStatusbar, const SiteRef& site);
    void installViewer(int style, const platform::ui::Rect& rect);
    void setViewerType(const platform::Ref<platform::Object>& sender);
    double fsScrollWidthWithColumns(int columns) const;
    double calculateWindowWidthWithColumns(int columns) const;
    platform::ui::Size fsViewSize() const;
    void adjustSubviewsHeightChanged(bool heightChanged, bool widthChanged);
    void splitAdjustStarted();
    void splitAdjustFinished();
    // Window delegate answers.
    platform::ui::Size windowWillResize(platform::ui::Window& window, platform::ui::Size proposed) override;
    void windowDidResize(platform::ui::Window& window) override;
    bool windowShouldClose(platform::ui::Window& window) override;
    void windowCloseSheetDidEnd(int returnCode);
    void windowDidBecomeKey(platform::ui::Window& window) override;
    void windowDidResignKey(platform::ui::Window& window) override;
    void windowDidUpdate(platform::ui::Window& window) override;
    // The icon and title a miniaturized window shows (none without a
    // current rep).
    void windowWillMiniaturize(platform::ui::Window& window) override;
    // Split view delegate answers.
    double splitViewConstrainMinCoordinate(platform::ui::SplitView& splitView, double proposed, int index) override;
    double splitViewConstrainMaxCoordinate(platform::ui::SplitView& splitView, double proposed, int index) override;
    bool splitViewCanCollapseSubview(platform::ui::SplitView& splitView, platform::ui::View& view) override;
    void splitViewResizeSubviewsWithOldSize(platform::ui::SplitView& splitView, platform::ui::Size oldSize) override;
    void splitViewDidResizeSubviews(platform::ui::SplitView& splitView) override;
    void layoutSplitView();
    void updateMinimumSize();

    // --- columns and keys ----------------------------------------------------------
    void makeColumns(int count);
    void makeColumnCurrent(int column);
    void setLastColumn(int column);
    void scrollIntoFirstVisibleCol(int column);
    void tabKeyHit(bool shift);
    void arrowKeyDown(const platform::ui::Event& event);
    void arrowKeyUp(const platform::ui::Event& event);
    void loadRepWithNameApprox(const std::string& text);
    void selectAll(const platform::Ref<platform::Object>& sender);
    void deselectAll();
    bool hasVisibleSelection();
    bool hasLinkTarget();

    // --- history ---------------------------------------------------------------------
    void resetHistory(const RepRef& rep);
    void syncRecentFoldersMenu();
    void goBack(const platform::Ref<platform::Object>& sender);
    void goForward(const platform::Ref<platform::Object>& sender);
    void goUp(const platform::Ref<platform::Object>& sender);
    void goToRecentFolder(const platform::Ref<platform::ui::MenuItem>& item);
    void goToFolderFromMenu(const platform::Ref<platform::ui::MenuItem>& item);
    void goToFolder(const platform::Ref<platform::Object>& sender);
    void selectPath(const platform::Ref<platform::Object>& sender);
    virtual void selectPathWithString(const std::string& path);
    // The path the go-to-folder text stands for ("" when nothing is to load).
    std::string pathForTypedText(const std::string& text) const;
    bool canGoBack() const;
    bool canGoForward() const;
    bool canGoUp() const;
    void updateNavigationButtons();
    platform::Ref<platform::ui::Panel> goToFolderPanel();
    platform::Ref<platform::ui::TextField> goToFolderText() const { return goToFolderText_; }
    platform::Ref<TYHistoryNode> rootHistoryNode() const { return rootHistoryNode_; }
    platform::Ref<TYHistoryNode> currentHistoryNode() const { return currentHistoryNode_.lock(); }
    platform::Ref<platform::ui::MenuItem> recentFoldersMenu() const { return recentFoldersMenu_; }

    // --- status bar and progress -------------------------------------------------------
    int isStatusBarVisible() const;
    void setStatusBarState(int flag);
    void showStatusbar(const platform::Ref<platform::Object>& sender);
    void updateProgressItems();
    void insertProgressBar();
    bool isProgressBarShown() const;
    int hasActiveProcesses() const { return hasActiveProcesses_; }

    // --- drops, copy and services ------------------------------------------------
    // Something dropped on a rep of the window: the dragged rep (none for
    // paths from another program, held by the application controller), the
    // rep it fell on and the drag operation (0 none, 1 copy, 2 link, any
    // other a move). Starts the operation; 1 when handled, 0 when refused.
    virtual int iconDropped(const RepRef& dragged, const RepRef& target, unsigned op);
    // The drag menu's choice (a menu item tagged 13 move, 14 copy, 15 link)
    // becomes the shelf's drag operation.
    static unsigned shelfOpForMenuTag(int tag);
    // The Copy action: the current rep's paths, text and address on the
    // general pasteboard.
    void copy(const platform::Ref<platform::Object>& sender);
    // The data of one pasteboard type for the current rep (null for an
    // unknown type, and for an address of several items).
    platform::Value pasteboardDataForType(const std::string& type) const;
    // Services: the manager itself when it can send the type and nothing is
    // to come back, else null.
    platform::Ref<platform::Object> validRequestorForSendType(const std::string& sendType,
                                                              const std::string& returnType);
    // Writes the current rep as the given types; true when any was written.
    bool writeSelectionToPasteboard(platform::ui::Pasteboard& pasteboard, const std::vector<std::string>& types);
    // Nothing here; the local viewer ejects removable volumes.
    virtual void ejectRep(const RepRef& /*rep*/) {}
    // --- toolbar and view controls ---------------------------------------------------
    // Makes the window's toolbar (identifier displayID, customisable, saved
    // automatically, icons only, the manager its delegate) with the item
    // views of the interface file.
    void setupToolbar();
    // Toolbar delegate answers.
    platform::Ref<platform::ui::ToolbarItem> toolbar(platform::ui::Toolbar& toolbar, const std::string& identifier,
                                                     bool willBeInserted) override;
    std::vector<std::string> toolbarDefaultItemIdentifiers(platform::ui::Toolbar& toolbar) override;
    std::vector<std::string> toolbarAllowedItemIdentifiers(platform::ui::Toolbar& toolbar) override;
    bool validateToolbarItem(platform::ui::ToolbarItem& item) override;
    bool validateMenuItem(platform::ui::MenuItem& item) override;
    void customizeToolbar(const platform::Ref<platform::Object>& sender);
    void showToolbar(const platform::Ref<platform::Object>& sender);
    // Rebuilds the filter and sort controls for the shown folder.
    void updateToolbar();
    void resetFilter();
    void filterDirectory(const platform::Ref<platform::Object>& sender);
    // The filter the views list with: a TYFileFilter tag, or 0 with the
    // extension text.
    int filterTagAndExtension(std::string* extension) const;
    // Chooses a filter as the pop-up would (a tag, or 0 and an extension).
    void filterTagAndExtension(int tag, const std::string& extension);
    void updateFilterWarning();
    void resetCurrentSort();
    void sortDirectory(const platform::Ref<platform::Object>& sender);
    // A key outside 1..5 is replaced by the user default TYDefaultSortTag.
    void currentSortTag(int tag);
    // Whether the site has a transfer style (the FTP sites).
    bool ftpTransferTypeEnabled() const;
    void ftpTransferType(const platform::Ref<platform::Object>& sender);
    // The transfer-style controls after a window update.
    void updateTransferTypeControls();
    platform::Ref<platform::ui::PopUpButton> filterPopup() const { return filterPopup_; }
    platform::Ref<platform::ui::PopUpButton> sortPopup() const { return sortPopup_; }
    platform::Ref<platform::ui::PopUpButton> ftpTransferTypePopup() const { return ftpTransferTypePopup_; }
    platform::Ref<platform::ui::TextField> filterWarningText() const { return filterWarningText_; }
    platform::Ref<platform::ui::TextField> ftpTransferTypeText() const { return ftpTransferTypeText_; }
    platform::Ref<platform::ui::View> navigateView() const { return navigateView_; }
    platform::Ref<platform::ui::View> viewTypeView() const { return viewTypeView_; }
    platform::Ref<platform::ui::MenuItem> filterHiddenMenu() const { return filterHiddenMenu_; }
    void filterHiddenMenu(const platform::Ref<platform::ui::MenuItem>& item) { filterHiddenMenu_ = item; }
    // --- info box ---------------------------------------------------------------------
    // Shows the current rep in the info box (emptied for a folder).
    virtual void updateInspector();
    // The parts of an info box; the local viewer's has kind and creation date.
    struct InfoBox {
        platform::Ref<platform::ui::Box> box;
        platform::Ref<TYIconViewMatrix> bigImageView;
        platform::Ref<TYInspectorCell> bigImageCell;
        platform::Ref<platform::ui::TextField> nameText, kindText, sizeText, createdText, modifiedText;
    };
    const InfoBox& infoBox() const { return infoBox_; }

    // --- accessors -------------------------------------------------------------------
    platform::Ref<TYShelfMatrix> shelfMatrix() const { return shelfMatrix_; }
    // A volume just mounted goes on the shelf's first empty slot (nothing
    // when it is there already or no slot is free).
    void dropRepInAvailableCell(const platform::Ref<TYFileRep>& rep) override;
    // The window's info box, shown by the column browser right of a
    // selected file (null until the info box is made).
    virtual platform::Ref<platform::ui::Box> inspectorBox() const { return inspectorBox_; }
    void inspectorBox(const platform::Ref<platform::ui::Box>& box) { inspectorBox_ = box; }
    platform::Ref<TYSplitView> splitView() const { return splitView_; }
    RepRef viewerRoot() const { return viewerRoot_; }
    void viewerRoot(const RepRef& rep) { viewerRoot_ = rep; }
    std::string progressKey() const { return progressKey_; }
    void progressKey(const std::string& key) { progressKey_ = key; }
    platform::Ref<TYFSView> currentViewer() const { return currentViewer_; }
    void currentViewer(const platform::Ref<TYFSView>& view) { currentViewer_ = view; }
    platform::Ref<TYFSView> viewOfStyle(int style) const;
    std::string lastLoadedDirPath() const { return lastLoadedDirPath_; }
    void lastLoadedDirPath(const std::string& path) { lastLoadedDirPath_ = path; }
    double columnWidth() const { return columnWidth_; }
    void columnWidth(double width) { columnWidth_ = static_cast<int>(width); }
    int firstVisibleCol() const { return firstVisibleCol_; }
    void firstVisibleCol(int v) { firstVisibleCol_ = v; }
    int lastVisibleCol() const { return lastVisibleCol_; }
    void lastVisibleCol(int v) { lastVisibleCol_ = v; }
    int currentCol() const { return currentCol_; }
    void currentCol(int v) { currentCol_ = v; }
    int numCols() const { return numCols_; }
    void numCols(int v) { numCols_ = v; }
    int numVisibleCols() const { return numVisibleCols_; }
    void numVisibleCols(int v) { numVisibleCols_ = v; }
    int tag() const { return tag_; }
    void tag(int v) { tag_ = v; }
    int viewerType() const { return viewerType_; }
    void viewerType(int v) { viewerType_ = v; }
    int currentSortTag() const { return currentSortTag_; }
    int shelfHeight() const { return shelfHeight_; }
    double divHeight() const { return divHeight_; }
    int leftOffset() const { return leftOffset_; }
    int rightOffset() const { return rightOffset_; }
    platform::Ref<platform::ui::Box> statusBarView() const { return statusBarView_; }
    platform::Ref<platform::ui::ProgressIndicator> progressBar() const { return progressBar_; }
    platform::Ref<platform::ui::ProgressIndicator> chasingArrowView() const { return chasingArrowView_; }
    platform::Ref<platform::ui::TextField> currentFolderText() const { return currentFolderText_; }
    platform::Ref<platform::ui::TextField> infoText() const { return infoText_; }
    platform::Ref<platform::ui::TextField> availSpaceText() const { return availSpaceText_; }
    platform::Ref<TYFSScrollView> boundingScroll() const { return boundingScroll_; }
    bool hasMultipleSelection() const;
    int windowResizing() const { return windowResizing_; }
    int splitViewResizing() const { return splitViewResizing_; }
    int isStatusBarMoving() const { return isStatusBarMoving_; }

    void awakeFromInterface(platform::ui::InterfaceFile& file) override;

protected:
    // Makes an info box: icon, name, size, modification date, and with
    // local set the kind and creation date too.
    static InfoBox makeInfoBox(bool local);
    void setupInfoBox(InfoBox& info);
    void fillInfoBox(InfoBox& info, const RepRef& rep);
    InfoBox infoBox_;    // the plain box (inspectorBox)
    InfoBox infoBoxL_;   // the local box (inspectorBoxL), local viewers only
    platform::Ref<TYDisplayManager> me() { return std::static_pointer_cast<TYDisplayManager>(self()); }

private:
    void awakeFromNib();
    void redrawStatusLine(const RepRef& rep);
    // A large folder's status line: its size and the filter's extensions
    // are gathered a step per pass of the run loop, then the line is drawn.
    void gatherStatusLine(const RepRef& rep);
    void gatherStatusLineStep();
    // What was gathered for the folder, when that is all done and the
    // folder has not changed since; null otherwise.
    const TYFolderSummary* gatheredSummary(const TYFileRep& folder) const;
    void ensureView(int style, const platform::ui::Rect& rect);
    void walkBack();

    platform::Weak<TYFileSystemRep> fileSystemRep_;
    std::string displayID_;
    std::string lastLoadedDirPath_;
    RepRef currentFileRep_;
    std::uint32_t currentVersion_ = 0;
    std::shared_ptr<TYFolderSummary> statusSummary_;   // being gathered for the status line
    std::map<int, platform::Ref<TYFSView>> views_;
    platform::Ref<TYShelfMatrix> shelfMatrix_;
    platform::Ref<platform::ui::Box> inspectorBox_;
    platform::Ref<TYSplitView> splitView_;
    double divHeight_ = 0;
    platform::Ref<TYFSView> currentViewer_;
    RepRef viewerRoot_;
    RepRef initRep_;
    platform::Ref<platform::ui::Window> window_;
    platform::Ref<platform::ui::Panel> goToFolderPanel_;
    platform::Ref<platform::ui::InterfaceFile> goToFolderFile_;
    platform::Ref<TYFSScrollView> boundingScroll_;
    int tag_ = 0;
    int firstVisibleCol_ = 0, lastVisibleCol_ = 0, currentCol_ = 0;
    int viewerType_ = 0;
    int shelfHeight_ = 0;
    int numCols_ = 0, numVisibleCols_ = 0, columnWidth_ = 0;
    int leftOffset_ = 4, rightOffset_ = 4;
    int currentSortTag_ = 1;
    int hasTerminated_ = 0;
    platform::Ref<platform::ui::TextField> availSpaceText_, infoText_, currentFolderText_;
    platform::Ref<platform::ui::TextField> goToFolderText_, goToFolderMachineText_, homeOnlyText_;
    platform::Ref<platform::ui::ProgressIndicator> progressBar_, chasingArrowView_;
    platform::Ref<platform::ui::Box> statusBarView_;
    platform::Ref<platform::ui::Button> backButton_, forwardButton_, upButton_;
    platform::Ref<platform::ui::View> navigateView_;
    // The list's scroll view of the interface file; its outline view goes to
    // the list view when that is made.
    platform::Ref<platform::ui::ScrollView> tablView_;
    int windowResizing_ = 0, splitViewResizing_ = 0, splitViewDidAdjust_ = 0;
    int hasLoaded_ = 0;
    int isStatusBarMoving_ = 0;
    int hasActiveProcesses_ = 0;
    platform::Ref<TYHistoryNode> rootHistoryNode_;
    platform::Weak<TYHistoryNode> currentHistoryNode_;
    platform::Ref<platform::ui::MenuItem> recentFoldersMenu_;
    std::string progressKey_;
    platform::Ref<platform::ui::InterfaceFile> interfaceFile_;
    int filterTag_ = 1;
    int toolbarVisible_ = 0;
    std::string filterExtension_;
    // toolbar
    platform::Ref<platform::ui::PopUpButton> filterPopup_, sortPopup_, ftpTransferTypePopup_;
    platform::Ref<platform::ui::View> viewTypeView_;
    platform::Ref<platform::ui::TextField> filterWarningText_, ftpTransferTypeText_;
    platform::Ref<platform::ui::MenuItem> filterHiddenMenu_;
    void awakeToolbarOutlets(platform::ui::InterfaceFile& file);
};

}   // namespace tessaray
