// A view that turns Command-1 and Command-2 into requests for the
// inspector (screens 0 and 1); other keys stay unhandled.
#pragma once

#include "platform/ui/View.h"

namespace tessaray {

class ZNCommandView : public platform::ui::View {
public:
    using View::View;
    bool performKeyEquivalent(const platform::ui::Event& event) override;
};

}   // namespace tessaray
