#include "platform/ui/ThemeIcon.h"

#include "platform/ui/Image.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

namespace platform::ui {

Ref<Image> themeIconForMimeType(const std::string& mimeType, int size) {
    detail::ensureApplication();
    QMimeType type = QMimeDatabase().mimeTypeForName(detail::qs(mimeType));
    if (!type.isValid()) return nullptr;
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) return nullptr;
    QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.isNull()) return nullptr;
    return detail::imageFromQImage(pixmap.toImage());
}

Ref<Image> alertIcon(AlertIcon kind, int size) {
    detail::ensureApplication();
    QStyle::StandardPixmap which = kind == AlertIcon::Stop   ? QStyle::SP_MessageBoxCritical
                                   : kind == AlertIcon::Note ? QStyle::SP_MessageBoxInformation
                                                             : QStyle::SP_MessageBoxWarning;
    QPixmap pixmap = QApplication::style()->standardIcon(which).pixmap(size, size);
    if (pixmap.isNull()) return nullptr;
    return detail::imageFromQImage(pixmap.toImage());
}

} // namespace platform::ui
