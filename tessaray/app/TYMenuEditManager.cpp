/*
 * Builds the menus of saved FTP sites and keeps the titles of the connection menu items in step
 * with the current viewer. loadConnectionMenus gets lists of document paths, from a bundled list
 * or by walking the document folder, and keeps them in siteMenusDict_. Each list is then walked,
 * its documents read, and an item added per site to an open menu and, on some walks, to a
 * preferences menu. Items carry the document's path, not its contents. Menu outlets must be
 * connected first, since a missing menu is passed over silently.
 */
#include "tessaray/app/TYMenuEditManager.h"

#include "tessaray/app/TYAppController.h"
#include "tessaray/app/TYDocConversion.h"
#include "tessaray/framework/ZNUtil.h"
#include "tessaray/model/TYFileSystemRep.h"
#include "tessaray/model/TYSiteDocument.h"
#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueObject.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "tessaray/views/TYDisplayManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace tessaray {

namespace {

namespace fs = std::filesystem;
using platform::Ref;
using platform::ui::Menu;
using platform::ui::MenuItem;

constexpr const char* kAnonymousUser = "anonymous";
constexpr const char* kLocalSiteHost = "Local File Viewer";

std::string lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A missing key and a null value both read as an empty string, so the code below tests only for
// empty text.
std::string text(const platform::Dictionary& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() || it->second.isNull() ? std::string() : it->second.stringValue();
}

// A site document as a dictionary; nothing when it is unreadable or empty
// (logged).
std::optional<platform::Dictionary> readMenuSiteDocument(const std::string& path, const char* method) {
    // An empty dictionary is treated like a failed read, so a caller that gets a value can count
    // on at least one entry. The method name serves only the log line.
    auto document = readSiteDocument(path);
    if (document && !document->empty()) return document;
    const std::string text = platform::localizedString("Damaged or Missing Dictionary in file %@, cannot open...");
    platform::log(0, "TYMenuEditManager", method, platform::format(text, path));
    return std::nullopt;
}

// Null when the outlet is not connected or the item has no submenu. The code that fills the menus
// checks for this, so the accessors below may return it freely.
Ref<Menu> submenuOf(const Ref<MenuItem>& item) { return item ? item->submenu() : nullptr; }

// The selector is made and registered with the action table on first use, inside the static's
// initializer, so however many menu items are built it is added once.
const platform::Selector& openKnownConnectionSelector() {
    static const platform::Selector selector = [] {
        auto s =
            platform::Selector::method<TYAppController>("openKnownConnection:", &TYAppController::openKnownConnection);
        platform::ui::Actions::add({s});
        return s;
    }();
    return selector;
}

}   // namespace

// Orders names without regard to case, with those that start with a dot after the rest. For
// example, ".b" against "a" gives 1, "Beta" against "alpha" gives 1, and "Foo" against "foo" gives
// 0. The dot is tested first because in plain byte order it comes before the letters.
int compareMenuItem(const std::string& a, const std::string& b) {
    const bool aDot = !a.empty() && a.front() == '.', bDot = !b.empty() && b.front() == '.';
    if (aDot != bDot) return aDot ? 1 : -1;
    const std::string la = lower(a), lb = lower(b);
    return la < lb ? -1 : (la == lb ? 0 : 1);
}

void TYMenuEditManager::registerClass() {
    platform::ClassRegistry::shared().registerClass<TYMenuEditManager>("TYMenuEditManager");
}

// Prefers the controller connected by the interface file, held weakly so that this object does not
// keep it alive. Once that is gone or was never set, the application delegate is tried. The result
// is null if the delegate is of another class, so callers check it.
platform::Ref<TYAppController> TYMenuEditManager::controller() const {
    if (auto c = controller_.lock()) return c;
    return std::dynamic_pointer_cast<TYAppController>(tyGlobals().appDelegate);
}

void TYMenuEditManager::awakeFromInterface(platform::ui::InterfaceFile& file) {
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(sshConnsMenu_, "sshConnsMenu");
    take(sftpConnsMenu_, "sftpConnsMenu");
    take(ftpConnsMenu_, "ftpConnsMenu");
    take(anonFtpConnsMenu_, "anonFtpConnsMenu");
    take(unixConnsMenu_, "unixConnsMenu");
    take(sshConnsFMenu_, "sshConnsFMenu");
    take(sftpConnsFMenu_, "sftpConnsFMenu");
    take(ftpConnsFMenu_, "ftpConnsFMenu");
    take(anonFtpConnsFMenu_, "anonFtpConnsFMenu");
    take(unixConnsFMenu_, "unixConnsFMenu");
    take(sshConnPrefsMenu_, "sshConnPrefsMenu");
    take(sftpConnPrefsMenu_, "sftpConnPrefsMenu");
    take(ftpConnPrefsMenu_, "ftpConnPrefsMenu");
    take(anonFtpConnPrefsMenu_, "anonFtpConnPrefsMenu");
    take(unixConnPrefsMenu_, "unixConnPrefsMenu");
    take(trashMenu_, "trashMenu");
    take(connPrefMenu_, "connPrefMenu");
    take(currentConnPrefMenu_, "currentConnPrefMenu");
    take(closeConnMenu_, "closeConnMenu");
    take(destroyMenu_, "destroyMenu");
    platform::Ref<TYAppController> owner;
    file.takeOutlet(owner, "controller", this);
    // Left alone when the file connects no controller, so that controller() falls back to the
    // application delegate.
    if (owner) controller_ = owner;
    // Move to Trash on the key that deletes backwards, with the Command key.
    if (trashMenu_) {
        trashMenu_->setKeyEquivalent(std::string(1, static_cast<char>(platform::ui::keys::Delete)));
        trashMenu_->setKeyEquivalentModifierMask(platform::ui::CommandKeyMask);
    }
}

void TYMenuEditManager::takePanel(platform::ui::InterfaceFile& file) {
    file.takeOutlet(menuManagerPanel_, "menuManagerPanel", nullptr);
}

void TYMenuEditManager::showMenuEditPanel(const platform::Ref<platform::Object>&) {
    update();
    if (menuManagerPanel_) menuManagerPanel_->makeKeyAndOrderFront();
}

// ---- menus -----------------------------------------------------------------------------

Ref<Menu> TYMenuEditManager::aftpSitesMenu() const { return submenuOf(anonFtpConnsMenu_); }
Ref<Menu> TYMenuEditManager::ftpSitesMenu() const { return submenuOf(ftpConnsMenu_); }
Ref<Menu> TYMenuEditManager::sshSitesMenu() const { return submenuOf(sshConnsMenu_); }
Ref<Menu> TYMenuEditManager::sftpSitesMenu() const { return submenuOf(sftpConnsMenu_); }
Ref<Menu> TYMenuEditManager::unixSitesMenu() const { return submenuOf(unixConnsMenu_); }
Ref<Menu> TYMenuEditManager::aftpSitePrefMenu() const { return submenuOf(anonFtpConnPrefsMenu_); }
Ref<Menu> TYMenuEditManager::ftpSitePrefMenu() const { return submenuOf(ftpConnPrefsMenu_); }
Ref<Menu> TYMenuEditManager::sshSitePrefMenu() const { return submenuOf(sshConnPrefsMenu_); }
Ref<Menu> TYMenuEditManager::sftpSitePrefMenu() const { return submenuOf(sftpConnPrefsMenu_); }
Ref<Menu> TYMenuEditManager::unixSitePrefMenu() const { return submenuOf(unixConnPrefsMenu_); }
Ref<Menu> TYMenuEditManager::aftpSitesFMenu() const { return submenuOf(anonFtpConnsFMenu_); }
Ref<Menu> TYMenuEditManager::ftpSitesFMenu() const { return submenuOf(ftpConnsFMenu_); }

// Gives an empty list for an unknown name or a value that is not an array, and drops entries that
// are not strings. The bundled file can hold anything, so its shape is checked here and not when
// it is loaded.
std::vector<std::string> TYMenuEditManager::sitesWithProtocol(const std::string& listName) const {
    std::vector<std::string> paths;
    auto it = siteMenusDict_.find(listName);
    if (it == siteMenusDict_.end() || !it->second.isArray()) return paths;
    for (const auto& entry : it->second.asArray())
        if (entry.isString()) paths.push_back(entry.asString());
    return paths;
}

// The order matters: the controller's document paths are reset first because initMenuConfig
// records new ones, and siteMenusDict_ must be filled before the walks read it.
void TYMenuEditManager::loadConnectionMenus() {
    // 1.
    if (auto c = controller()) c->resetDocPaths();
    // 2. The bundle's fixed list, else the support folder's documents.
    bool fixed = false;
    // The bundled file counts only if it can be read and holds a dictionary; otherwise the folder
    // is searched. When it does count, initMenuConfig does not run, so neither the key equivalent
    // nor the document paths it sets are touched.
    if (const std::string config = platform::mainBundle().pathForResource("MenuConfig", "xml"); !config.empty())
        if (auto value = platform::PropertyList::read(config); value && value->isDictionary()) {
            siteMenusDict_ = value->asDictionary();
            fixed = true;
        }
    if (!fixed) initMenuConfig();
    // 3. to 6. Only the walks with a preference menu collect auto-open sites.
    recurseMenusWithContents(sitesWithProtocol("Public FTP"), aftpSitePrefMenu(), aftpSitesMenu());
    recurseMenusWithContents(sitesWithProtocol("FTP"), ftpSitePrefMenu(), ftpSitesMenu());
    // The same lists are walked again for the second set of menus. Passing no preferences menu
    // keeps these walks from adding the auto-open sites a second time.
    recurseMenusWithContents(sitesWithProtocol("FTP"), nullptr, ftpSitesFMenu());
    recurseMenusWithContents(sitesWithProtocol("Public FTP"), nullptr, aftpSitesFMenu());
}

// Walks the document folder and its subfolders and returns the site documents in the order the
// file system gives them; sorting is left to initMenuConfig. Without a controller or a folder the
// list is empty. An error during the walk ends it, and the paths found so far are returned.
std::vector<std::string> TYMenuEditManager::currentSiteConfigList() {
    std::vector<std::string> paths;
    auto c = controller();
    const std::string folder = c ? c->documentDirectory() : std::string();
    if (folder.empty()) return paths;
    const fs::path base(folder);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Failed conversions wait there for the user; they are no sites.
        if (it.depth() == 0 && it->path().filename() == kConversionFailedFolder) {
            // Must come before the continue: the loop's increment would otherwise step into the
            // folder. Only a folder of that name directly under the document folder is passed
            // over, as depth 0 is its top level.
            it.disable_recursion_pending();
            continue;
        }
        // A separate error code, so that failing to tell the type of one entry does not end the
        // whole walk through ec.
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        // The extension must match exactly, including its case.
        if (it->path().extension() == ".tyd") paths.push_back(it->path().string());
    }
    return paths;
}

void TYMenuEditManager::initMenuConfig() {
    auto c = controller();
    // 1.
    // A key equivalent is one character (the Delete key's is DEL); a longer
    // text is no key and is left out.
    const std::string destroyKey = platform::UserDefaults::standard().string("TYDestroyEquiv");
    // Compares the whole text's byte length with that of its first character, so characters of
    // several bytes pass. "é" has two bytes in both and is accepted; "ab" has two against one and
    // is refused.
    const bool oneCharacter =
        !destroyKey.empty() && destroyKey.size() == platform::ui::utf8(platform::ui::firstCharacter(destroyKey)).size();
    if (oneCharacter && destroyMenu_) {
        destroyMenu_->setKeyEquivalent(destroyKey);
        destroyMenu_->setKeyEquivalentModifierMask(platform::ui::CommandKeyMask);
    }
    // 2. to 4.
    platform::Array ftpList, anonList;
    for (const auto& path : currentSiteConfigList()) {
        auto dict = readMenuSiteDocument(path, "initMenuConfig");
        if (!dict) continue;
        const std::string host = text(*dict, "TYRemoteHostName"), user = text(*dict, "TYRemoteUsername"),
                          protocol = text(*dict, "TYFSRepProtocolName");
        // Only "FTP" documents enter the lists. The user name is compared in lower case, so
        // "Anonymous" goes to the anonymous list. Sites of other protocols get no menu entry here,
        // but their paths are still recorded by the next statement.
        if (protocol == "FTP") (lower(user) == kAnonymousUser ? anonList : ftpList).push_back(platform::Value(path));
        if (c) c->docPathForName(c->docNameForHost(host, user, protocol), path);
    }
    // 5.
    auto byMenuOrder = [](const platform::Value& a, const platform::Value& b) {
        // The strings compared are whole paths, so folders take part in the order: "/d/a/z.tyd"
        // comes before "/d/B/c.tyd". The stable sort keeps paths that differ only in case in the
        // order the walk found them.
        return compareMenuItem(a.asString(), b.asString()) < 0;
    };
    std::stable_sort(ftpList.begin(), ftpList.end(), byMenuOrder);
    std::stable_sort(anonList.begin(), anonList.end(), byMenuOrder);
    // Replaces the whole dictionary. The two keys must match the names that loadConnectionMenus
    // passes to sitesWithProtocol, or the menus would come out empty.
    siteMenusDict_ = {{"FTP", platform::Value(std::move(ftpList))},
                      {"Public FTP", platform::Value(std::move(anonList))}};
}

void TYMenuEditManager::recurseMenusWithContents(const std::vector<std::string>& paths, const Ref<Menu>& prefMenu,
                                                 const Ref<Menu>& openMenu) {
    // 1.
    if (prefMenu) prefMenu->removeAllItems();
    // Emptying both menus first lets them be loaded again without doubling their items. It also
    // means that an empty list of paths leaves empty menus.
    if (openMenu) openMenu->removeAllItems();
    auto c = controller();
    for (const auto& path : paths) {
        // 2.
        auto dict = readMenuSiteDocument(path, "recurseMenusWithContents:connPrefMenu:openConnMenu:");
        // One damaged document costs only its own item; the walk goes on with the next path.
        if (!dict) continue;
        const std::string host = text(*dict, "TYRemoteHostName");
        // 3.
        if (prefMenu && c && truthValue(text(*dict, "TYAutoOpen")) && host != kLocalSiteHost)
            if (auto* list = c->autoOpenCollector()) list->push_back(*dict);
        // 4.
        putConnectionMenusForHost(host, text(*dict, "TYRemoteUsername"), text(*dict, "TYFSRepProtocolName"), prefMenu,
                                  openMenu, path);
    }
}

void TYMenuEditManager::putConnectionMenusForHost(const std::string& host, const std::string& user,
                                                  const std::string& protocol, const Ref<Menu>& prefMenu,
                                                  const Ref<Menu>& openMenu, const std::string& path) {
    (void)protocol;   // the item's document names it when the item is chosen
    // 1.
    if (host.empty() || host == kLocalSiteHost) return;
    // 2. For display only: the item's document names the site.
    const std::string title = user == kAnonymousUser ? host : user + " " + host;
    auto c = controller();
    // A missing controller gives a null target; the items are still made.
    const auto target = std::static_pointer_cast<platform::Object>(c);
    // 3.
    if (openMenu) {
        auto item = platform::make<MenuItem>(title, openKnownConnectionSelector(), "");
        item->setTag(1001);
        item->setTarget(target);
        item->setEnabled(true);
        // The path travels with the item, so the site can be identified by its document and not by
        // its title.
        item->setRepresentedObject(platform::box(path));
        openMenu->addItem(item);
    }
    // 4.
    if (prefMenu) {
        auto item = platform::make<MenuItem>(title, platform::ui::Actions::named("openConnectionPrefs:"), "");
        item->setRepresentedObject(platform::box(path));
        prefMenu->addItem(item);
        if (auto first = prefMenu->itemWithTitle(title)) {
            first->setEnabled(true);
            first->setTag(1002);
            first->setTarget(target);
        }
    }
}

// Follows the chain from controller to current viewer to its site. A gap anywhere in it, or a
// local site, gives the general titles, which also clears the host name left by an earlier remote
// site.
void TYMenuEditManager::resetConnMenuNames() {
    auto c = controller();
    auto viewer = c ? c->currentDisplayManager() : nullptr;
    auto site = viewer ? viewer->fileSystemRep() : nullptr;
    if (!site || site->isLocal()) {
        if (closeConnMenu_) closeConnMenu_->setTitle(platform::localizedString("Disconnect"));
        if (currentConnPrefMenu_) currentConnPrefMenu_->setTitle(platform::localizedString("Site Preferences"));
        return;
    }
    const std::string host = site->remoteHostName();
    // The host goes in after translation, so each language can place it where its wording needs
    // it.
    if (closeConnMenu_) closeConnMenu_->setTitle(platform::format(platform::localizedString("Disconnect %@"), host));
    if (currentConnPrefMenu_)
        currentConnPrefMenu_->setTitle(platform::format(platform::localizedString("Site Preferences for %@"), host));
}

}   // namespace tessaray
