// The window of a viewer: every key is handled here. Tab and back-tab step
// through names, Return opens, arrow keys go to the view, anything else feeds
// a type-to-select search run half a second after the last key. A click on
// the path line above the views (or a Command-click outside every view)
// shows the path menu.
#pragma once

#include "tessaray/framework/ui/ZNDocumentWindow.h"

#include <string>

namespace tessaray {

class TYDisplayManager;

class TYDocumentWindow : public ZNDocumentWindow {
public:
    TYDocumentWindow();
    ~TYDocumentWindow() override;

    void awakeFromNib();
    void sendEvent(const platform::ui::Event& event) override;
    void keyDown(const platform::ui::Event& event) override;
    void keyUp(const platform::ui::Event& event) override;
    void callSearch();
    const std::string& searchString() const { return searchString_; }

private:
    platform::Ref<TYDisplayManager> manager() const;
    // Whether the press is on the path line above the views.
    bool onPathLine(const platform::ui::Event& event);

    std::string searchString_;
    bool pathLinePressed_ = false;   // the button went down on the path line
    double timeStamp_ = -1e9;
};

}   // namespace tessaray
