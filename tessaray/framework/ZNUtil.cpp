/*
 * Helpers that keep no state except the installed alert presenter, which
 * setInternalErrorPresenter() and internalError() share under presenterMutex.
 */
#include "tessaray/framework/ZNUtil.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"

#include <mutex>
#include <utility>

namespace tessaray {

int truthValue(const std::string& text) {
    if (text.empty()) return 0;
    // Setting bit 0x20 lower-cases an ASCII letter: 'Y' (0x59) becomes 'y' (0x79), while '1'
    // (0x31) has the bit already and stays.
    char c = char(static_cast<unsigned char>(text[0]) | 0x20);
    return c == 'a' || c == '1' || c == 't' || c == 'y' ? 1 : 0;
}

int truthValue(const platform::Value& value) {
    if (value.isNull()) return 0;
    return truthValue(value.stringValue());
}

int truthValue(const char* text) { return text ? truthValue(std::string(text)) : 0; }

namespace {

std::mutex presenterMutex;
ZNInternalErrorPresenter& presenter() {
    static ZNInternalErrorPresenter p;
    return p;
}

}   // namespace

void setInternalErrorPresenter(ZNInternalErrorPresenter p) {
    std::lock_guard<std::mutex> guard(presenterMutex);
    presenter() = std::move(p);
}

int internalError(const std::string& message) {
    const std::string title = platform::mainBundle().localizedString("Internal Error");
    ZNInternalErrorPresenter show;
    {
        // Copied under the lock and called after it: an alert may stay up for long, and
        // setInternalErrorPresenter() must not block until it is answered.
        std::lock_guard<std::mutex> guard(presenterMutex);
        show = presenter();
    }
    if (show) return show(title, platform::format("%@", message));
    platform::logLine(0, title + ": " + message);
    return 1;
}

int extCheck(const std::optional<std::string>& path, const std::optional<std::string>& extension) {
    if (!path || !extension) return 0;
    return pathExtension(*path) == *extension ? 1 : 0;
}

std::optional<std::string> insertExt(const std::optional<std::string>& path, const std::string& extension) {
    if (!path) {
        platform::logLine(0, "bad path in insertExt");
        return std::nullopt;
    }
    if (extCheck(path, extension)) return *path;
    // Trailing slashes go first, so that "/a/doc/" with "x" gives "/a/doc.x" and not "/a/doc/.x";
    // a lone "/" is kept.
    std::string p = *path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p + "." + extension;
}

void MyTopLevelErrorHandler(const std::string& name, const std::string& reason) {
    platform::logLine(0, platform::format("%@: %@", name, reason));
}

}   // namespace tessaray
