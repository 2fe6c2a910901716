#include "platform/ui/qt/QtSupport.h"

#include "platform/core/ShownText.h"

namespace platform::ui::detail {

QString qs(const std::string& s) {
    // Bytes that are not UTF-8 show as "\xHH"; the views map an edited
    // name back to its bytes (bytesForShownText).
    const std::string shown = platform::shownText(s);
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

}   // namespace platform::ui::detail
