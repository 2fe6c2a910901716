// Drags through the toolkit: the data other programs see, the window
// widgets taking drops, and the X11 direct-save protocol.
#include "platform/ui/qt/DragSupport.h"

#include "platform/core/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/Painting.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform::ui::detail {

namespace {

// The format other programs ask for when they save a dragged item in a
// folder of theirs (X11 direct-save protocol, version 0).
constexpr const char* kDirectSaveFormat = "XdndDirectSave0";
// Marks the data of the program's own drags.
constexpr const char* kInsideFormat = "application/x-ty-inside-drag";

// The MIME type of a link (an address with its title).
constexpr const char* kLinkFormat = "text/x-moz-url";

QByteArray utf16Bytes(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

bool isOurType(const std::string& t) {
    return t == FilenamesPboardType || t == DirectSavePboardType || t == kInsideFormat;
}

Array pathsOf(const Value& v) {
    if (v.isString()) return Array{v};
    return v.isArray() ? v.asArray() : Array{};
}

QByteArray bytesOf(const Value& v) {
    if (v.isString()) return QByteArray::fromStdString(v.asString());
    if (v.isData())
        return QByteArray(reinterpret_cast<const char*>(v.dataValue().data()), qsizetype(v.dataValue().size()));
    return {};
}

// --- X11 ------------------------------------------------------------------

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The window of the program that speaks for its drags (the owner of the
// drag selection while a drag runs).
xcb_window_t dragWindow(xcb_connection_t* c) {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "XdndSelection")), nullptr);
    xcb_window_t w = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
    free(r);
    return w;
}

void setDirectSaveName(const std::string& name) {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    xcb_window_t w = dragWindow(c);
    if (w == XCB_WINDOW_NONE) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, kDirectSaveFormat), atom(c, "text/plain"), 8,
                        uint32_t(name.size()), name.data());
    xcb_flush(c);
}

void clearDirectSaveName() {
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    xcb_window_t w = dragWindow(c);
    if (w == XCB_WINDOW_NONE) return;
    xcb_delete_property(c, w, atom(c, kDirectSaveFormat));
    xcb_flush(c);
}

// What the other program wrote into the property: the URL of the file to save.
std::string directSaveURL() {
    xcb_connection_t* c = x11Connection();
    if (!c) return {};
    xcb_window_t w = dragWindow(c);
    if (w == XCB_WINDOW_NONE) return {};
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom(c, kDirectSaveFormat), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::string url;
    if (r && r->format == 8)
        url.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    free(r);
    return url;
}

// The folder of a file URL of this machine, DesktopTrashDropFolder for an
// address in the desktop's Trash; "" for anything else.
std::string dropFolderOf(const std::string& url) {
    QUrl u(qs(url));
    if (u.isValid() && u.scheme() == QLatin1String("trash")) return DesktopTrashDropFolder;
    if (!u.isValid() || u.scheme() != QLatin1String("file")) return {};
    QString host = u.host();
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    if (!host.isEmpty() && host != QLatin1String("localhost") && host != QString::fromLocal8Bit(name)) return {};
    QString path = u.path();
    if (!path.startsWith('/')) return {};
    int slash = int(path.lastIndexOf('/'));
    QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    return str(folder);
}

// The data of a drag or of the clipboard as other programs see it.
class PasteboardMimeData : public QMimeData {
public:
    bool directSave = false;
    std::weak_ptr<DragToken::State> drag;
    std::function<void()> answered;

    QStringList formats() const override {
        QStringList f = QMimeData::formats();
        if (directSave) f << QString::fromLatin1(kDirectSaveFormat);
        return f;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!directSave || mimeType != QLatin1String(kDirectSaveFormat)) return QMimeData::retrieveData(mimeType, type);
        // The other program has written where to save; "S" tells it that
        // the program saves there itself, "E" that it cannot.
        std::string folder = dropFolderOf(directSaveURL());
        auto d = drag.lock();
        if (folder.empty() || !d) return QByteArray("E");
        d->dropFolder = folder;
        if (answered) answered();
        return QByteArray("S");
    }
};

unsigned allowedFromQt(Qt::DropActions a) {
    unsigned m = 0;
    if (a & Qt::CopyAction) m |= DragOperationCopy;
    if (a & Qt::LinkAction) m |= DragOperationLink;
    if (a & Qt::MoveAction) m |= DragOperationGeneric;
    return m;
}

Qt::DropAction qtAction(int outsideAnswer) {
    if (outsideAnswer == DragOperationLink) return Qt::LinkAction;
    if (outsideAnswer == DragOperationCopy) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

// Takes the drag events of window widgets.
class DropFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::shared_ptr<DragToken::State> outside_;   // a drag of another program over us
};

Point windowLocation(Window& window, QWidget* widget, QPointF pos) {
    Ref<View> content = window.contentView();
    ViewWidget* cw = content ? ViewAccess::widgetOf(*content) : nullptr;
    if (!cw) return Point{pos.x(), pos.y()};
    QPointF inContent = cw->mapFrom(widget, pos);
    return windowPointOf(*content, inContent);
}

bool DropFilter::eventFilter(QObject* o, QEvent* e) {
    QEvent::Type t = e->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::DragLeave && t != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(o);
    Window* window = widget ? windowOfWidget(widget) : nullptr;
    if (!window) return false;
    Ref<Window> keep = window->selfAs<Window>();

    std::shared_ptr<DragToken::State> drag = currentDrag();
    bool inside = false;
    if (t != QEvent::DragLeave) inside = static_cast<QDropEvent*>(e)->source() && drag;
    if (t == QEvent::DragLeave) {
        if (outside_)
            dragLeft(*outside_);
        else if (drag)
            dragLeft(*drag);
        outside_.reset();
        e->accept();
        return true;
    }
    auto* de = static_cast<QDropEvent*>(e);
    if (!inside) {
        if (t == QEvent::DragEnter || !outside_) {
            Pasteboard& pb = Pasteboard::withName(DragPboard);
            pb.replaceItems(de->mimeData() ? itemsFromMimeData(*de->mimeData()) : std::vector<Pasteboard::Item>());
            outside_ = makeDragState(nullptr, &pb, nullptr, int(allowedFromQt(de->possibleActions())));
        }
        drag = outside_;
    }
    unsigned mods = modifiersFromQt(de->modifiers());
    Point p = windowLocation(*window, widget, de->position());
    if (t == QEvent::Drop) {
        int op = dragDropped(*window, p, mods, *drag);
        if (inside) {
            drag->insideOperation = op;
            de->setDropAction(op ? Qt::CopyAction : Qt::IgnoreAction);
        } else {
            de->setDropAction(qtAction(outsideAnswer(op, drag->allowed)));
            outside_.reset();
        }
        de->setAccepted(de->dropAction() != Qt::IgnoreAction);
        return true;
    }
    int op = dragMovedOver(*window, p, mods, *drag);
    Qt::DropAction action =
        inside ? (op ? Qt::CopyAction : Qt::IgnoreAction) : qtAction(outsideAnswer(op, drag->allowed));
    if (t == QEvent::DragEnter) {
        // Entering is always taken, so that the moves keep coming.
        de->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
        de->accept();
        return true;
    }
    de->setDropAction(action);
    de->setAccepted(action != Qt::IgnoreAction);
    return true;
}

DropFilter* dropFilter() {
    static QPointer<DropFilter> filter;
    if (!filter) filter = new DropFilter(qApp);
    return filter;
}

}   // namespace

// --- pasteboard data --------------------------------------------------------

QMimeData* mimeDataForItems(const std::vector<Pasteboard::Item>& items, bool withDirectSave) {
    auto* data = new PasteboardMimeData();
    for (const auto& i : items) {
        if (i.value.isNull()) continue;
        if (i.type == StringPboardType) {
            data->setText(qs(i.value.stringValue()));
        } else if (i.type == FileURLPboardType) {
            QList<QUrl> urls;
            for (const Value& p : pathsOf(i.value))
                if (p.isString() && !p.asString().empty() && p.asString()[0] == '/')
                    urls << QUrl::fromLocalFile(qs(p.asString()));
            if (!urls.isEmpty()) data->setUrls(urls);
        } else if (i.type == URLPboardType) {
            // Desktop programs read a link as "address\ntitle" in UTF-16.
            const QString url = qs(i.value.stringValue());
            if (!url.isEmpty()) data->setData(QString::fromLatin1(kLinkFormat), utf16Bytes(url + u'\n' + url));
        } else if (i.type == DirectSavePboardType) {
            data->directSave = withDirectSave && !i.value.stringValue().empty();
        } else if (!isOurType(i.type) && i.type.find('/') != std::string::npos) {
            data->setData(qs(i.type), bytesOf(i.value));
        }
    }
    return data;
}

std::vector<Pasteboard::Item> itemsFromMimeData(const QMimeData& data) {
    std::vector<Pasteboard::Item> items;
    if (data.hasUrls()) {
        Array paths;
        for (const QUrl& u : data.urls())
            if (u.isLocalFile()) paths.push_back(Value(str(u.toLocalFile())));
        if (!paths.empty()) {
            items.push_back({FilenamesPboardType, Value(paths)});
            items.push_back({FileURLPboardType, Value(paths)});
        }
    }
    if (data.hasFormat(QString::fromLatin1(kLinkFormat))) {
        const QByteArray bytes = data.data(QString::fromLatin1(kLinkFormat));
        const QString link = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        const QString url = link.section(u'\n', 0, 0).trimmed();
        if (!url.isEmpty()) items.push_back({URLPboardType, Value(str(url))});
    }
    if (data.hasText()) items.push_back({StringPboardType, Value(str(data.text()))});
    return items;
}

std::vector<Pasteboard::Item> itemsFromMimeData(const std::vector<std::pair<std::string, std::string>>& pairs) {
    QMimeData data;
    for (const auto& [type, bytes] : pairs) data.setData(qs(type), QByteArray::fromStdString(bytes));
    return itemsFromMimeData(data);
}

// --- window widgets ---------------------------------------------------------

void enableDrops(Window& window) {
    ensureApplication();
    WindowWidget* w = WindowAccess::widget(window);
    if (!w || w->property("tyDrops").toBool()) return;
    w->setProperty("tyDrops", true);
    w->setAcceptDrops(true);
    w->installEventFilter(dropFilter());
}

// --- the program's drags ------------------------------------------------------

int runToolkitDrag(View& view, DragToken::State& state, const Event& event, Point at, Size offset) {
    ensureApplication();
    QString platform = QGuiApplication::platformName();
    // Without a pointer (offscreen, minimal) no drag can run.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return DragOperationNone;
    ViewWidget* source = ViewAccess::widgetOf(view);
    if (!source) return DragOperationNone;

    bool x11 = x11Connection() != nullptr;
    std::string saveName;
    if (auto s = state.pasteboard->stringForType(DirectSavePboardType); s && x11) saveName = *s;
    auto* mime = static_cast<PasteboardMimeData*>(mimeDataForItems(state.pasteboard->items(), !saveName.empty()));
    mime->setData(QString::fromLatin1(kInsideFormat), QByteArray::number(state.sequence));
    std::shared_ptr<DragToken::State> shared = currentDrag();
    mime->drag = shared;

    // Qt deletes the drag object once the other program has finished with it.
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(mime);
    if (state.image) {
        const QImage& img = qimage(*state.image);
        if (!img.isNull()) {
            drag->setPixmap(QPixmap::fromImage(img));
            Point q = ViewAccess::pointToQt(view, Point{at.x + offset.width, at.y + offset.height});
            Point ev = ViewAccess::pointToQt(view, view.convertPointFromView(event.locationInWindow(), nullptr));
            drag->setHotSpot(QPoint(int(ev.x - q.x), int(ev.y - q.y + img.height())));
        }
    }
    if (!saveName.empty()) QTimer::singleShot(0, drag, [saveName] { setDirectSaveName(saveName); });

    Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // Screen coordinates have their origin at the lower left.
    QPoint released = QCursor::pos();
    state.endedAt = Point{double(released.x()), mainScreenFrame().size.height - double(released.y())};
    if (state.insideOperation) return *state.insideOperation;

    if (!saveName.empty() && result != Qt::IgnoreAction && !state.dropFolder) {
        // A program saving the item in its folder asks where after the
        // release: wait for its question or for the end of its drop.
        QEventLoop loop;
        mime->answered = [&loop] { loop.quit(); };
        if (drag) QObject::connect(drag, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (drag) loop.exec();
        if (drag) mime->answered = nullptr;
    }
    // A receiver that was answered "S" took the drop, also where its quick
    // finish let the toolkit delete its drag object within `exec`, which
    // then reports no action.
    if (!saveName.empty() && state.dropFolder && result == Qt::IgnoreAction) result = Qt::CopyAction;
    if (!saveName.empty()) clearDirectSaveName();
    if (state.dropFolder == DesktopTrashDropFolder) return DragOperationDelete;
    switch (result) {
    case Qt::CopyAction: return DragOperationCopy;
    case Qt::LinkAction: return DragOperationLink;
    case Qt::MoveAction: return DragOperationMove;   // the program deletes nothing for it
    default: return DragOperationNone;
    }
}

}   // namespace platform::ui::detail
