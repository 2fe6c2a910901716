#include "platform/ui/Pasteboard.h"

#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

namespace platform::ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard pb;
    return pb;
}

void Pasteboard::clearContents() {
    detail::ensureApplication();
    QApplication::clipboard()->clear();
}

void Pasteboard::setString(const std::string& text) {
    detail::ensureApplication();
    auto* data = new QMimeData();
    data->setText(detail::qs(text));
    QApplication::clipboard()->setMimeData(data);
}

bool Pasteboard::hasString() const {
    detail::ensureApplication();
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d && d->hasText();
}

std::string Pasteboard::string() const {
    detail::ensureApplication();
    const QMimeData* d = QApplication::clipboard()->mimeData();
    return d && d->hasText() ? detail::str(d->text()) : std::string();
}

void Pasteboard::setFileList(const std::vector<std::string>& paths) {
    detail::ensureApplication();
    auto* data = new QMimeData();
    QList<QUrl> urls;
    QString text;
    for (const auto& p : paths) {
        urls << QUrl::fromLocalFile(detail::qs(p));
        if (!text.isEmpty()) text += '\n';
        text += detail::qs(p);
    }
    data->setUrls(urls);
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

bool Pasteboard::hasFileList() const {
    detail::ensureApplication();
    const QMimeData* d = QApplication::clipboard()->mimeData();
    if (!d || !d->hasUrls()) return false;
    for (const QUrl& u : d->urls())
        if (u.isLocalFile()) return true;
    return false;
}

std::vector<std::string> Pasteboard::fileList() const {
    detail::ensureApplication();
    std::vector<std::string> out;
    const QMimeData* d = QApplication::clipboard()->mimeData();
    if (!d || !d->hasUrls()) return out;
    for (const QUrl& u : d->urls())
        if (u.isLocalFile()) out.push_back(detail::str(u.toLocalFile()));
    return out;
}

} // namespace platform::ui
