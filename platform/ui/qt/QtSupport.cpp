#include "platform/ui/qt/QtSupport.h"

#include "platform/core/TextEncoding.h"

#include <cstdio>

namespace platform::ui::detail {

QString qs(const std::string& s) {
    if (platform::TextEncoding::isValidUTF8(s)) return QString::fromUtf8(s.data(), qsizetype(s.size()));
    std::string shown;
    shown.reserve(s.size() * 2);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 1 ||
            (length > 1 && i + length <= s.size() && platform::TextEncoding::isValidUTF8(std::string_view(s).substr(i, length)))) {
            shown.append(s, i, length);
            i += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
        shown += escaped;
        ++i;
    }
    return QString::fromUtf8(shown.data(), qsizetype(shown.size()));
}

} // namespace platform::ui::detail
