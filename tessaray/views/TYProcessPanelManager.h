// The operations panel: a floating panel with one row per running operation,
// a kill button and a meter area that shows the selected row's progress in
// one of four layouts (1 overall and file, 2 file, 3 message with a bar,
// 4 message only). It is also the registry of running operations: adding a
// row makes the operation's process key, by which the runner, the operation
// objects, the reps, the sites and the shell find the row again.
//
// One manager per run, made by the interface file "ProcessPanel" and kept in
// processPanelManager. Everything runs on the main thread, except the
// look-up by key, which workers use while they start (it only reads the
// row lists, under the manager's own lock).
#pragma once

#include "tessaray/model/TYProcessPanelManagerBase.h"
#include "tessaray/operations/TYProgressPanel.h"
#include "platform/core/Object.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Window.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {
class Box;
class Button;
class Image;
class Panel;
class ProgressIndicator;
class TextField;
}   // namespace platform::ui

namespace tessaray {

class TYProcessCell;
class TYProcessMatrix;

class TYProcessPanelManager : public platform::Object,
                              public TYProcessPanelManagerBase,
                              public TYProgressPanel,
                              public platform::ui::InterfaceAwaking,
                              public platform::ui::WindowDelegate {
public:
    using CellRef = platform::Ref<TYProcessCell>;

    TYProcessPanelManager() = default;
    ~TYProcessPanelManager() override;

    // Loads "ProcessPanel" and answers its manager; null with the error text
    // when the file cannot be loaded. Registers the classes it needs.
    static platform::Ref<TYProcessPanelManager> loadFromInterface(std::string* error = nullptr);
    // Registers the panel's classes by name for interface files.
    static void registerClasses();

    // --- registry -------------------------------------------------------------
    std::string addOp(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                      const platform::Ref<platform::Object>& target, const platform::Ref<TYInfoDictionary>& infoDict,
                      int needKillButton, int needProgressBar) override;
    // The first listed row with the key, then the aborted rows. Any thread.
    platform::Ref<TYProcessCellBase> processCellWithKey(const std::string& key) override;
    CellRef processCellForKey(const std::string& key);
    // The first listed row with that very source and target and the op.
    CellRef processCellWithSource(const platform::Ref<TYGenericRep>& source,
                                  const platform::Ref<platform::Object>& target, TYOpCode op);
    std::vector<CellRef> processCellsForFsRep(const platform::Ref<TYFileSystemRep>& site);
    int numberOfProcessCellsForFsRep(const platform::Ref<TYFileSystemRep>& site) override;
    int numberOfProgressCellsForFsRep(const platform::Ref<TYFileSystemRep>& site);
    void removeProcessCellWithKey(const std::string& key);
    void removeProcessCell(const platform::Ref<TYProcessCellBase>& cell) override;
    void fsRepWillClose(const platform::Ref<TYFileSystemRep>& site) override;
    // The listed rows in order, and the aborted ones (snapshots).
    std::vector<CellRef> processCells() const;
    std::vector<CellRef> abortedCells() const;

    // --- panel --------------------------------------------------------------------
    void awakeFromInterface(platform::ui::InterfaceFile& file) override;
    void awakeFromNib();
    bool isVisible() const;
    void closePanel();
    platform::Ref<platform::ui::Panel> processPanel() const { return processPanel_; }
    platform::Ref<TYProcessMatrix> processMatrix() const { return processMatrix_; }
    int isHandOpened() const { return isHandOpened_; }
    void isHandOpened(int flag) { isHandOpened_ = flag; }
    platform::Ref<platform::ui::Image> animateAppTile() const { return animateAppTile_; }
    void animateAppTile(const platform::Ref<platform::ui::Image>& image) { animateAppTile_ = image; }
    bool windowShouldClose(platform::ui::Window& window) override;
    void windowDidResize(platform::ui::Window& window) override;
    // Shows the selected row.
    void processCellClicked(const platform::Ref<platform::Object>& sender);
    void updateDisplay() override;
    void orderFrontPanel() override;
    void updateProgress() override;
    // Places the boxes of layout n (0: none).
    void setOpView(int n);
    void clearPanel();
    void addKillButton();
    void removeKillButton();
    // The kill button: three frames about 0.1 s apart, then killButtonHit.
    void killProcess(const platform::Ref<platform::Object>& sender);
    void killButtonHit(const platform::Ref<platform::Object>& sender);
    // The delayed hard stop of a cancelled row that is still aborted.
    void reallyKillprocess(const platform::Ref<platform::Object>& cell);
    int killIndex() const { return killIndex_; }
    // The selected row, or null.
    CellRef selectedCell() const;

    // --- outlets (for tests and the shell) ------------------------------------------
    platform::Ref<platform::ui::Button> killButton() const { return killButton_; }
    platform::Ref<platform::ui::Box> ovBox() const { return ovBox_; }
    platform::Ref<platform::ui::Box> fileBox() const { return fileBox_; }
    platform::Ref<platform::ui::Box> mesgBox() const { return mesgBox_; }
    platform::Ref<platform::ui::Box> mesgProgBox() const { return mesgProgBox_; }
    platform::Ref<platform::ui::Box> dividerLine() const { return dividerLine_; }
    platform::Ref<platform::ui::ProgressIndicator> fileProgressView() const { return fileProgressView_; }
    platform::Ref<platform::ui::ProgressIndicator> ovProgressView() const { return ovProgressView_; }
    platform::Ref<platform::ui::ProgressIndicator> mesgProgProgressView() const { return mesgProgProgressView_; }
    platform::Ref<platform::ui::TextField> field(const std::string& outletName) const;

private:
    void redrawPanel();
    void refitList();
    // Removes the row from the list (both the matrix and the registry).
    bool dropFromList(const CellRef& cell);
    void selectLastRow();

    platform::Ref<platform::ui::Panel> processPanel_;
    platform::Ref<TYProcessMatrix> processMatrix_;
    platform::Ref<platform::ui::Button> killButton_;
    platform::Ref<platform::ui::Box> ovBox_, fileBox_, mesgBox_, mesgProgBox_, dividerLine_;
    platform::Ref<platform::ui::ProgressIndicator> fileProgressView_, ovProgressView_, mesgProgProgressView_;
    platform::Ref<platform::ui::TextField> ovPercentText_, fileSizeText_, ovTimeSpentText_, ovTimeLeftText_,
        ovAvgSpeedText_, fileAvgSpeedText_, fileTimeLeftText_, ovTotalBytesText_, fileBytesText_, ovBytesText_,
        mesgOnlyText_, mesgProgText_;

    mutable std::mutex mutex_;       // guards the two row lists
    std::vector<CellRef> cells_;     // the listed rows, in the list's order
    std::vector<CellRef> aborted_;   // cancelled rows waiting for their operation to end
    int killIndex_ = 0;
    int isHandOpened_ = 0;
    platform::Ref<platform::ui::Image> animateAppTile_;
    std::vector<platform::Ref<platform::ui::Image>> killImages_;
};

}   // namespace tessaray
