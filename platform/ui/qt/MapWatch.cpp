#include "platform/ui/qt/MapWatch.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace platform::ui::detail {

namespace {

class MapWatch final : public QAbstractNativeEventFilter {
public:
    explicit MapWatch(xcb_connection_t* connection) : connection_(connection) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // Menus and pop-ups pass no window manager: mapped when asked.
        if (map->override_redirect || map->event != map->window) return false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->internalWinId() != WId(map->window)) continue;
            if (!w->isVisible()) unmap(map->window);
            break;
        }
        // The toolkit takes the notice as always (and the unmap after it).
        return false;
    }

private:
    // As the toolkit hides a window: the unmap, and the notice to the root
    // window that withdraws it.
    void unmap(xcb_window_t window) {
        xcb_unmap_window(connection_, window);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_unmap_notify_event_t notice{};
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = root;
        notice.window = window;
        notice.from_configure = 0;
        char bytes[32] = {};
        static_assert(sizeof(notice) <= sizeof(bytes));
        std::memcpy(bytes, &notice, sizeof(notice));
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       bytes);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
};

}   // namespace

void installMapWatch() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // Lives as long as the process: the application object holds it.
    static auto* watch = new MapWatch(x11->connection());
    qApp->installNativeEventFilter(watch);
}

}   // namespace platform::ui::detail
