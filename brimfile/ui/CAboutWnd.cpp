/*
 * Fills the about window from the program bundle: it builds the "About" window, picks the fonts,
 * puts three Info dictionary strings into its controls, then centres and titles it.
 */
#include "brimfile/ui/CAboutWnd.h"

#include "platform/core/Bundle.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFamilies.h"
#include "platform/ui/Window.h"

namespace brimfile {

bool CAboutWnd::Create() {
    SCtrls table[] = {{2, &fVersion}, {3, &fLevel}, {4, &fNotice}};
    if (!CWindow::Create("About", table, 3, kNibName)) return false;
    auto& bundle = platform::Bundle::main();
    std::string family = bundle.localizedString("AboutFont1");
    // The second family is tried only when the first is not installed. If neither exists, the
    // system font at size 14 stands in.
    if (!platform::ui::fontFamilyExists(family)) family = bundle.localizedString("AboutFont2");
    platform::ui::Font big = platform::ui::fontFamilyExists(family) ? platform::ui::Font::named(family, 14)
                                                                    : platform::ui::Font::systemFont(14);
    platform::ui::Font small = platform::ui::Font::systemFont(platform::ui::Font::smallSystemFontSize());
    auto set = [](ControlRef c, const std::string& text, const platform::ui::Font& font) {
        // The cast gives null for a null reference or another type of view, so such an entry is
        // skipped.
        if (auto* ctl = dynamic_cast<platform::ui::Control*>(c)) {
            ctl->setFont(font);
            ctl->setAlignment(platform::ui::TextAlignment::Center);
            // An empty text leaves the control showing what it already holds, so only the version
            // needs a fallback text.
            if (!text.empty()) ctl->setStringValue(text);
        }
    };
    auto info = [&bundle](const char* key) {
        platform::Value v = bundle.objectForInfoDictionaryKey(key);
        return v.isString() ? v.asString() : std::string();
    };
    std::string version = info("CFBundleShortVersionString");
    set(fVersion, version.empty() ? "no version info" : version, big);
    set(fLevel, info("CFBundleLevelVersion"), small);
    set(fNotice, info("CFBundleGetCopyrightString"), small);
    fWindow->center();
    fWindow->setTitle(fWindow->title() + " " + bundle.localizedString("MainTitle"));
    return true;
}

}   // namespace brimfile
