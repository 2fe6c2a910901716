// Icon matrices and browser columns in a window of their own under the
// offscreen platform, on a viewer whose manager the tests drive, with reps
// made by name on the fake site.
#pragma once

#include "tessaray/views/ViewerFixture.h"

#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tessaray/views/TYBrowserCell.h"
#include "tessaray/views/TYBrowserMatrix.h"
#include "tessaray/views/TYIconCell.h"
#include "tessaray/views/TYIconMatrix.h"
#include "tessaray/views/TYImage.h"

namespace viewertest {

// The controller's link font is the italic of its font.
class IconAppController : public FakeViewerAppController {
public:
    platform::ui::Font italicFont() override { return font().italic(); }
};

class IconFixture : public ViewerFixture {
protected:
    Ref<ViewerSite> site;
    Ref<TYFileRep> root, folder;
    Ref<TYDisplayManager> manager;
    Ref<platform::ui::Window> window;
    std::vector<Ref<TYIconMatrix>> matrices;

    void SetUp() override {
        viewerApp = platform::make<IconAppController>();
        ViewerFixture::SetUp();
        TYImage::flushCache();
        site = makeViewerSite();
        root = site->directoryForPath("/");
        folder = site->directoryForPath("/home");
        listed(root);
        listed(folder);
        manager = openViewer(site, folder);
        window = platform::make<platform::ui::Window>(platform::ui::Rect(0, 0, 420, 320));
    }
    void TearDown() override {
        for (const auto& m : matrices) m->aboutToClose();
        matrices.clear();
        if (window) window->close();
        window.reset();
        if (manager && manager->window()) manager->window()->close();
        manager.reset();
        site->hasTerminated(1);
        site->unload();
        ViewerFixture::TearDown();
        TYImage::flushCache();
    }

    // A rep under the parent (the viewer's folder by default).
    Ref<TYFileRep> file(const std::string& name, const Ref<TYFileRep>& parent = nullptr) {
        return add(parent ? parent : folder, name, TYFileType::PlainFile, site);
    }
    Ref<TYFileRep> dir(const std::string& name, const Ref<TYFileRep>& parent = nullptr) {
        auto rep = add(parent ? parent : folder, name, TYFileType::Folder, site);
        listed(rep);
        return rep;
    }

    // A matrix of icon cells at the window's top left, of the viewer.
    template <class M = TYIconMatrix> Ref<M> iconMatrix(int rows, int columns, double cellWidth = 100) {
        auto matrix = platform::make<M>(platform::ui::Rect(0, 0, cellWidth * columns, 10));
        matrix->setCellClass(platform::ui::Matrix::cellClassOf<TYIconCell>());
        matrix->setCellSize(platform::ui::Size{cellWidth, TYIconCell::browserCellHeight()});
        matrix->displayManager(manager);
        matrix->fileSystemRep(site);
        matrix->renewRows(rows, columns);
        matrix->sizeToCells();
        window->contentView()->addSubview(matrix);
        matrices.push_back(matrix);
        return matrix;
    }
    static TYIconCell& iconAt(const Ref<TYIconMatrix>& matrix, int row, int column) {
        return *std::dynamic_pointer_cast<TYIconCell>(matrix->cellAtRow(row, column));
    }
    // The centre of a cell's icon in matrix coordinates.
    static platform::ui::Point iconCentre(const TYIconCell& cell) {
        const auto r = cell.iconRectFlipped(true);
        return platform::ui::Point{r.midX(), cell.frameRect().origin.y + 7 + viewerGlobals().tyImageSize / 2.0};
    }
    double textWidth(const std::string& text) const { return viewerApp->font().widthOfString(text); }
};

}   // namespace viewertest
