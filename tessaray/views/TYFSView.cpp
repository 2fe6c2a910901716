/*
 * Gives the viewer's views their shared resizing setup and the fallbacks for clicking and loading,
 * which log a message and answer null.
 */
#include "tessaray/views/TYFSView.h"

#include "platform/core/Log.h"

namespace tessaray {

namespace {

void subclassMe(const TYFSView& view, const char* operation) {
    platform::log(0, view.description(), operation, "SUBCLASS ME!!!");
}

}   // namespace

TYFSView::TYFSView() : TYFSView(platform::ui::Rect()) {}

TYFSView::TYFSView(const platform::ui::Rect& frame) : View(frame) {
    setAutoresizingMask(platform::ui::ViewWidthSizable | platform::ui::ViewHeightSizable);
    setAutoresizesSubviews(true);
}

TYFSView::~TYFSView() = default;

TYFSView::RepRef TYFSView::cellClicked(const platform::Ref<platform::Object>&) {
    subclassMe(*this, "cellClicked:");
    return nullptr;
}

TYFSView::RepRef TYFSView::loadRep(const RepRef&) {
    subclassMe(*this, "loadRep:");
    return nullptr;
}

void TYFSView::directoryRep(const RepRef& rep) {
    // Compares references, not folder contents. Passing null lets go of the folder held so far.
    if (rep == directoryRep_) return;
    directoryRep_ = rep;
}

}   // namespace tessaray
