#include "platform/ui/qt/QtSupport.h"

#include "platform/core/ShownText.h"

namespace platform::ui::detail {

QString qs(const std::string& s) {
    // Bytes that are not UTF-8 show as "\xHH"; the views show names with
    // shownText and map an edited name back to its bytes
    // (bytesForShownText). Line breaks of a message stay.
    const std::string shown = platform::shownMessageText(s);
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

}   // namespace platform::ui::detail
