// The viewer's toolbar and the controls that change how a folder is
// listed: the filter pop-up (everything, folders, files or one extension of
// the shown folder), the sort pop-up and, on FTP sites, the transfer style.
#include "tessaray/views/TYDisplayManager.h"

#include "tessaray/foundation/TYFunctions.h"
#include "tessaray/model/TYFTPTransferTypeSite.h"
#include "tessaray/model/TYFolderSummary.h"
#include "tessaray/model/TYMultipleRep.h"
#include "tessaray/model/TYOpInfo.h"
#include "platform/core/Bundle.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "tessaray/views/TYFSView.h"

#include <algorithm>

namespace tessaray {

namespace ui = platform::ui;
using platform::Ref;

// toolbar() matches these by their text, so each must be different from the others and the same
// wherever an item is offered and built.
const char* const NavigateToolbarItemIdentifier = "Navigate Toolbar Item Identifier";
const char* const MoveToTrashToolbarItemIdentifier = "MoveToTrash Toolbar Item Identifier";
const char* const DeleteToolbarItemIdentifier = "Delete Toolbar Item Identifier";
const char* const InfoToolbarItemIdentifier = "Info Toolbar Item Identifier";
const char* const ReloadToolbarItemIdentifier = "Reload Toolbar Item Identifier";
const char* const ViewTypeToolbarItemIdentifier = "View Type Toolbar Item Identifier";
const char* const FTPStyleToolbarItemIdentifier = "FTPStyle Toolbar Item Identifier";
const char* const FilterToolbarItemIdentifier = "Filter Toolbar Item Identifier";
const char* const SortToolbarItemIdentifier = "Sort Toolbar Item Identifier";

namespace {

// These three tags link the entries of the transfer style menu to the cases in ftpTransferType, so
// both must use the same values.
constexpr int kBinaryTag = 264;
constexpr int kAutomaticTag = 265;
constexpr int kTextTag = 266;
// The tag of the sender that shows the toolbar; showToolbar takes any other tag as a wish to hide
// it.
constexpr int kShowToolbarTag = 111;

std::string localized(const std::string& english) { return platform::mainBundle().localizedString(english, "", ""); }

using Action = void (TYDisplayManager::*)(const Ref<platform::Object>&);
// Pairs the name of an action with the method it calls, so menu entries and toolbar buttons can
// hold it as a selector.
platform::Selector action(const char* name, Action method) {
    return platform::Selector::method<TYDisplayManager>(name, method);
}

// A sender's tag: a menu item's, a pop-up's chosen entry's, a view's.
int senderTag(const Ref<platform::Object>& sender) {
    if (auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender)) return item->tag();
    // Tested before the plain view: a pop-up is a view too, and would otherwise answer with its
    // own tag instead of the chosen entry's. With nothing chosen the tag is 0.
    if (auto popup = std::dynamic_pointer_cast<ui::PopUpButton>(sender)) {
        auto item = popup->selectedItem();
        return item ? item->tag() : 0;
    }
    if (auto view = std::dynamic_pointer_cast<ui::View>(sender)) return view->tag();
    if (auto item = std::dynamic_pointer_cast<ui::ToolbarItem>(sender)) return item->tag();
    return 0;
}

// An entry of the menu form (tag, action, the manager as target).
Ref<ui::MenuItem> formEntry(const std::string& title, const platform::Selector& sel, int tag,
                            const Ref<platform::Object>& target) {
    // The title is translated here, so callers pass the English text.
    auto item = platform::make<ui::MenuItem>(localized(title), sel);
    item->setTag(tag);
    item->setTarget(target);
    return item;
}

// A menu form: an item titled with the label holding the entries.
Ref<ui::MenuItem> menuForm(const std::string& label, const std::vector<Ref<ui::MenuItem>>& entries) {
    // The label is used as it comes. Callers pass the item's label, which has already been
    // translated.
    auto form = platform::make<ui::MenuItem>(label);
    auto menu = platform::make<ui::Menu>(label);
    for (const auto& entry : entries) menu->addItem(entry);
    form->setSubmenu(menu);
    return form;
}

// A copy of a pop-up's entries as a menu form (the pop-up's menu stays the
// pop-up's own).
Ref<ui::MenuItem> popupMenuForm(const std::string& label, const Ref<ui::PopUpButton>& popup,
                                const platform::Selector& sel, const Ref<platform::Object>& target) {
    // Copies title and tag of each entry but gives it the passed action and target. The copy shows
    // the entries as they were at this moment; later changes to the pop-up do not reach it.
    // Without a pop-up the submenu is empty.
    std::vector<Ref<ui::MenuItem>> entries;
    if (popup)
        for (int i = 0; i < popup->numberOfItems(); ++i) {
            auto source = popup->itemAtIndex(i);
            auto item = platform::make<ui::MenuItem>(source->title(), sel);
            item->setTag(source->tag());
            item->setTarget(target);
            entries.push_back(item);
        }
    return menuForm(label, entries);
}

}   // namespace

void TYDisplayManager::awakeToolbarOutlets(ui::InterfaceFile& file) {
    // The fields are of different types, so the lambda is generic. Each outlet is taken by its
    // name in the interface file.
    auto take = [&](auto& field, const char* name) { file.takeOutlet(field, name, this); };
    take(viewTypeView_, "viewTypeView");
    take(filterPopup_, "filterPopup");
    take(sortPopup_, "sortPopup");
    take(ftpTransferTypePopup_, "ftpTransferTypePopup");
    take(filterWarningText_, "filterWarningText");
    take(ftpTransferTypeText_, "ftpTransferTypeText");
}

// --- the toolbar --------------------------------------------------------------------

void TYDisplayManager::setupToolbar() {
    if (!window_) return;
    // The display id names the toolbar, and its saved configuration goes with that name.
    // loadFromDictAnswer therefore restores displayID_ before it sets up the toolbar.
    auto bar = platform::make<ui::Toolbar>(displayID_);
    bar->setAllowsUserCustomization(true);
    bar->setAutosavesConfiguration(true);
    bar->setDisplayMode(ui::ToolbarDisplayModeIconOnly);
    // The views are taken out of the window's own layout because toolbar() puts them into items.
    // The fields still hold them, so removal does not release them.
    for (const auto& view : {navigateView_, viewTypeView_, Ref<ui::View>(filterPopup_),
                             Ref<ui::View>(ftpTransferTypePopup_), Ref<ui::View>(sortPopup_)})
        if (view) view->removeFromSuperview();
    // The delegate comes before setToolbar, since the bar asks it for the items it is to show.
    bar->setDelegate(self());
    window_->setToolbar(bar);
}

// The site's first viewer: the toolbar, then the remembered display mode
// set again after icons only, as a change of mode redraws the items.
void TYDisplayManager::setupToolbar(const std::string&) {
    setupToolbar();
    auto bar = window_ ? window_->toolbar() : nullptr;
    if (!bar) return;
    // Read after the bar is in the window, when a remembered mode may have replaced icons only.
    // Anything outside 1 to 3 becomes 0.
    int mode = bar->displayMode();
    if (mode < 1 || mode > 3) mode = 0;
    bar->setDisplayMode(ui::ToolbarDisplayModeIconOnly);
    bar->setDisplayMode(mode);
}

// Builds the item for an identifier when the toolbar asks for it. Items are of two kinds: those
// around an existing view, which also get a menu form, and plain buttons with an image and an
// action. An unknown identifier gives null.
Ref<ui::ToolbarItem> TYDisplayManager::toolbar(ui::Toolbar&, const std::string& identifier, bool) {
    auto item = platform::make<ui::ToolbarItem>(identifier);
    auto me = self();
    // Without its view the item still gets its labels but nothing to show.
    auto viewItem = [&](const std::string& label, const Ref<ui::View>& view) {
        item->setLabel(localized(label));
        item->setPaletteLabel(localized(label));
        if (!view) return;
        item->setView(view);
        // Equal minimum and maximum sizes keep the toolbar from stretching or squeezing the view.
        item->setMinSize(view->frame().size);
        item->setMaxSize(view->frame().size);
    };
    auto buttonItem = [&](const std::string& label, const std::string& tip, const std::string& image,
                          const platform::Selector& sel, int tag) {
        item->setLabel(localized(label));
        item->setPaletteLabel(localized(label));
        item->setToolTip(localized(tip));
        item->setImage(ui::Image::named(image));
        item->setTarget(me);
        item->setAction(sel);
        // validateToolbarItem recognises Trash and Delete by this tag; Info and Reload pass 0.
        item->setTag(tag);
    };
    if (identifier == NavigateToolbarItemIdentifier) {
        viewItem("Navigate", navigateView_);
        auto back = formEntry("Go Back", action("goBack:", &TYDisplayManager::goBack), 0, me);
        // Each entry carries the button it stands for, and validateMenuItem enables the entry only
        // while that button is enabled. Going back, forward and up thus follow the same state in
        // both forms.
        back->setRepresentedObject(backButton_);
        auto forward = formEntry("Go Forward", action("goForward:", &TYDisplayManager::goForward), 0, me);
        forward->setRepresentedObject(forwardButton_);
        auto up = formEntry("Go Up", action("goUp:", &TYDisplayManager::goUp), 0, me);
        up->setRepresentedObject(upButton_);
        item->setMenuFormRepresentation(menuForm(item->label(), {back, forward, up}));
    } else if (identifier == MoveToTrashToolbarItemIdentifier) {
        buttonItem("Trash", "Move To Trash", "moveToTrash", action("moveToTrash:", &TYDisplayManager::moveToTrash),
                   opInfo(TYOpCode::MoveToTrash).menuTag);
        // Items dragged onto the button go to the Trash, as onto the desktop's.
        item->setTrashDropTarget(true);
    } else if (identifier == DeleteToolbarItemIdentifier) {
        buttonItem("Delete", "Delete Selection Permanently", "delete", action("destroy:", &TYDisplayManager::destroy),
                   opInfo(TYOpCode::Delete).menuTag);
    } else if (identifier == InfoToolbarItemIdentifier) {
        buttonItem("Info", "Get Info", "Inspector", action("getInspectorPanel:", &TYDisplayManager::getInspectorPanel),
                   0);
    } else if (identifier == ReloadToolbarItemIdentifier) {
        buttonItem("Reload", "Reload Folder", "Reload",
                   action("updateCurrentDirectory:", &TYDisplayManager::updateCurrentDirectory), 0);
    } else if (identifier == ViewTypeToolbarItemIdentifier) {
        viewItem("View", viewTypeView_);
        // The entries carry the style as their tag, which setViewerType reads directly.
        const auto sel = action("setViewerType:", &TYDisplayManager::setViewerType);
        item->setMenuFormRepresentation(menuForm(item->label(), {formEntry("Icons", sel, TYViewerStyleIcons, me),
                                                                 formEntry("List", sel, TYViewerStyleList, me),
                                                                 formEntry("Columns", sel, TYViewerStyleColumns, me)}));
    } else if (identifier == FTPStyleToolbarItemIdentifier) {
        viewItem("FTP Transfer Style", ftpTransferTypePopup_);
        // A choice made in this menu arrives in ftpTransferType as a menu item, and senderTag
        // reads the tag from it.
        const auto sel = action("ftpTransferType:", &TYDisplayManager::ftpTransferType);
        item->setMenuFormRepresentation(menuForm(item->label(), {formEntry("Binary", sel, kBinaryTag, me),
                                                                 formEntry("Automatic", sel, kAutomaticTag, me),
                                                                 formEntry("Text", sel, kTextTag, me)}));
    } else if (identifier == FilterToolbarItemIdentifier) {
        viewItem("Filter", filterPopup_);
        // The entries are copied from the pop-up, so they include the extensions listed at the
        // time the item is built.
        item->setMenuFormRepresentation(popupMenuForm(
            item->label(), filterPopup_, action("filterDirectory:", &TYDisplayManager::filterDirectory), me));
        if (filterPopup_) filterPopup_->setNeedsDisplay();
    } else if (identifier == SortToolbarItemIdentifier) {
        viewItem("Sorting", sortPopup_);
        item->setMenuFormRepresentation(
            popupMenuForm(item->label(), sortPopup_, action("sortDirectory:", &TYDisplayManager::sortDirectory), me));
        if (sortPopup_) sortPopup_->setNeedsDisplay();
    } else {
        return nullptr;
    }
    return item;
}

// The items offered follow what the site can do for its user: the transfer
// style on sites that have one, Delete only where the user may remove files
// (never on an anonymous site), the Trash where the site has one.
std::vector<std::string> TYDisplayManager::toolbarDefaultItemIdentifiers(ui::Toolbar&) {
    auto site = fileSystemRep();
    std::vector<std::string> ids{NavigateToolbarItemIdentifier, ViewTypeToolbarItemIdentifier};
    if (ftpTransferTypeEnabled()) ids.emplace_back(FTPStyleToolbarItemIdentifier);
    for (const char* id : {ui::ToolbarSeparatorItemIdentifier, ReloadToolbarItemIdentifier, InfoToolbarItemIdentifier})
        ids.emplace_back(id);
    // The default set has either Trash or Delete, never both. With no site at all Delete is
    // offered.
    if (site && site->canMoveToTrash())
        ids.emplace_back(MoveToTrashToolbarItemIdentifier);
    else if (!(site && site->isAnonymous()))
        ids.emplace_back(DeleteToolbarItemIdentifier);
    ids.emplace_back(SortToolbarItemIdentifier);
    ids.emplace_back(FilterToolbarItemIdentifier);
    return ids;
}

// Lists what the user may drag in while customizing. Unlike the default set, it can hold both
// Trash and Delete, because Trash is added on its own at the end.
std::vector<std::string> TYDisplayManager::toolbarAllowedItemIdentifiers(ui::Toolbar&) {
    auto site = fileSystemRep();
    const bool anonymous = site && site->isAnonymous();
    std::vector<std::string> ids;
    // An anonymous site with a transfer style gets a fixed list without Delete. The other branch
    // leaves Delete out for anonymous sites too.
    if (ftpTransferTypeEnabled() && anonymous) {
        ids = {NavigateToolbarItemIdentifier,  ViewTypeToolbarItemIdentifier,
               FTPStyleToolbarItemIdentifier,  ReloadToolbarItemIdentifier,
               InfoToolbarItemIdentifier,      FilterToolbarItemIdentifier,
               SortToolbarItemIdentifier,      ui::ToolbarFlexibleSpaceItemIdentifier,
               ui::ToolbarSpaceItemIdentifier, ui::ToolbarSeparatorItemIdentifier};
    } else {
        ids = {NavigateToolbarItemIdentifier, ViewTypeToolbarItemIdentifier};
        if (ftpTransferTypeEnabled()) ids.emplace_back(FTPStyleToolbarItemIdentifier);
        ids.emplace_back(ReloadToolbarItemIdentifier);
        ids.emplace_back(InfoToolbarItemIdentifier);
        if (!anonymous) ids.emplace_back(DeleteToolbarItemIdentifier);
        for (const char* id :
             {FilterToolbarItemIdentifier, ui::ToolbarFlexibleSpaceItemIdentifier, ui::ToolbarSpaceItemIdentifier,
              ui::ToolbarSeparatorItemIdentifier, SortToolbarItemIdentifier})
            ids.emplace_back(id);
    }
    if (site && site->canMoveToTrash()) ids.push_back(MoveToTrashToolbarItemIdentifier);
    return ids;
}

bool TYDisplayManager::validateToolbarItem(ui::ToolbarItem& item) {
    // The Trash and Delete buttons carry their ops' menu tags.
    if (!isRemoval(opForMenuTag(item.tag()))) return true;
    // Removing needs a current rep that may be changed and a selection the user can see, so
    // nothing is removed that is not on view.
    return currentFileRep_ && !currentFileRep_->isReadOnly() && hasVisibleSelection();
}

// The entry for hidden files follows the user's TYShowHiddenFiles setting. An entry that carries a
// control follows that control, and all others are enabled.
bool TYDisplayManager::validateMenuItem(ui::MenuItem& item) {
    if (filterHiddenMenu_ && &item == filterHiddenMenu_.get())
        return platform::UserDefaults::standard().boolean("TYShowHiddenFiles");
    if (auto button = std::dynamic_pointer_cast<ui::Control>(item.representedObject())) return button->isEnabled();
    return true;
}

void TYDisplayManager::customizeToolbar(const Ref<platform::Object>& sender) {
    if (auto bar = window_ ? window_->toolbar() : nullptr) bar->runCustomizationPalette(sender);
}

void TYDisplayManager::showToolbar(const Ref<platform::Object>& sender) {
    toolbarVisible(senderTag(sender) == kShowToolbarTag ? 1 : 0);
}

// The toolbar's real state comes first, since the user can hide the bar without going through this
// class. The stored flag answers only while there is no bar.
int TYDisplayManager::toolbarVisible() const {
    auto bar = window_ ? window_->toolbar() : nullptr;
    return bar ? (bar->isVisible() ? 1 : 0) : toolbarVisible_;
}

// The wish is kept as 0 or 1 even without a toolbar, so stateDict can still write it.
void TYDisplayManager::toolbarVisible(int flag) {
    toolbarVisible_ = flag ? 1 : 0;
    if (auto bar = window_ ? window_->toolbar() : nullptr) bar->setVisible(flag != 0);
}

// --- filter and sort ---------------------------------------------------------------------

void TYDisplayManager::updateToolbar() {
    auto folder = currentFileRep_ ? currentFileRep_->directoryAncestor() : nullptr;
    // With no valid folder there are no extensions to offer, so those entries go and the sort
    // order stays as it is.
    if (!folder || folder->repStatus() != TYRepStatus::Valid) {
        resetFilter();
        return;
    }
    const std::string path = folder->fullPath();
    // The folder is compared by path, so a new rep for the same path counts as the same folder and
    // keeps its filter and order.
    const bool same = path == lastLoadedDirPath_;
    // What the viewer was filled with: a new folder fills it again only when
    // its filter or order changes (a long folder is costly to fill).
    const int filterBefore = filterPopup_ ? filterPopup_->indexOfSelectedItem() : 0;
    // Taken before resetCurrentSort, which sets both values again, so that the comparison further
    // down can see a change.
    const int sortBefore = currentSortTag_, flipBefore = _globalSortFlip;
    if (!same) {
        // Entries of the sort pop-up stand in the order of their tags, and the tags start at 1:
        // tag 3 is the entry at index 2.
        if (sortPopup_) sortPopup_->selectItemAtIndex(currentSortTag_ - 1);
        resetCurrentSort();
        if (sortPopup_) sortPopup_->setNeedsDisplay();
    }
    if (filterPopup_) {
        if (same) {
            // In the same folder only a filter whose title is no longer in the pop-up is given up.
            // The first entry then takes over and the viewer is filled again.
            const std::string title = filterPopup_->titleOfSelectedItem();
            if (filterPopup_->indexOfItemWithTitle(title) < 0 || title.empty()) {
                filterPopup_->selectItemAtIndex(0);
                if (currentViewer_) currentViewer_->resetDisplays();
            }
        } else {
            // A new folder starts unfiltered: the old extensions go out, the first entry is
            // chosen, and the extensions of this folder are added.
            resetFilter();
            filterPopup_->selectItemAtIndex(0);
            if (currentFileRep_) {
                // Extensions already gathered in a summary are used as they are. Only when that
                // part is missing is the folder itself asked.
                const auto* gathered = gatheredSummary(*folder);
                const StringArray extensions = gathered && gathered->has(TYFolderSummary::ExtensionsPart)
                                                   ? gathered->extensions()
                                                   : folder->filenameExtensionArray();
                for (const auto& extension : extensions) {
                    filterPopup_->addItemWithTitle(extension);
                    // Tag 0 marks an entry as an extension. resetFilter removes entries by it, and
                    // filterTagAndExtension tells by it that the title is the filter.
                    filterPopup_->lastItem()->setTag(0);
                }
                const auto sel = action("filterDirectory:", &TYDisplayManager::filterDirectory);
                // Runs over all entries, so the ones just added get the same action and target as
                // the fixed ones.
                for (int i = 0; i < filterPopup_->numberOfItems(); ++i) {
                    filterPopup_->itemAtIndex(i)->setAction(sel);
                    filterPopup_->itemAtIndex(i)->setTarget(self());
                }
            }
            // If no filter was set and the order is still the default one, the viewer keeps its
            // contents. A filter at index 4 in the last folder, or a different sort key, makes it
            // fill again.
            if (currentViewer_ && (filterBefore != 0 || sortBefore != currentSortTag_ || flipBefore != _globalSortFlip))
                currentViewer_->resetDisplays();
            lastLoadedDirPath_ = path;
        }
        filterPopup_->setNeedsDisplay();
    } else if (!same) {
        lastLoadedDirPath_ = path;
    }
}

void TYDisplayManager::resetFilter() {
    if (hasTerminated_ || !filterPopup_) return;
    // Goes from the last entry to the first, because removing one moves those after it down and a
    // forward loop would skip some. Entries with another tag, the fixed ones, remain.
    for (int i = filterPopup_->numberOfItems() - 1; i >= 0; --i)
        if (filterPopup_->itemAtIndex(i)->tag() == 0) filterPopup_->removeItemAtIndex(i);
}

// A choice from the toolbar's menu form is first copied to the pop-up by title. The filter is read
// from the pop-up, so refilling before that would still use the old choice.
void TYDisplayManager::filterDirectory(const Ref<platform::Object>& sender) {
    if (auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender); item && filterPopup_)
        filterPopup_->selectItemWithTitle(item->title());
    resetDisplays();
}

// A fixed filter is returned as its positive tag with an empty extension, and an extension filter
// as 0 with the extension filled in. The pop-up decides when there is one, otherwise the stored
// values do. The pointer may be null if only the tag is wanted.
int TYDisplayManager::filterTagAndExtension(std::string* extension) const {
    if (!filterPopup_) {
        if (extension) *extension = filterTag_ > 0 ? std::string() : filterExtension_;
        return filterTag_;
    }
    auto item = filterPopup_->selectedItem();
    if (item && item->tag() > 0) {
        if (extension) extension->clear();
        return item->tag();
    }
    if (extension) *extension = item ? item->title() : std::string();
    return 0;
}

// The values are stored in any case, so the reading form can answer without a pop-up. A positive
// tag selects a fixed entry, and the extension is then not looked at.
void TYDisplayManager::filterTagAndExtension(int tag, const std::string& extension) {
    filterTag_ = tag;
    filterExtension_ = extension;
    if (!filterPopup_) return;
    if (tag > 0) {
        filterPopup_->selectItemWithTag(tag);
        return;
    }
    // An extension the pop-up does not list yet is added with tag 0, so that it can be selected
    // and is removed again with the others.
    if (filterPopup_->indexOfItemWithTitle(extension) < 0) {
        filterPopup_->addItemWithTitle(extension);
        filterPopup_->lastItem()->setTag(0);
    }
    filterPopup_->selectItemWithTitle(extension);
}

// Shows a short mark while a filter is on and explains it in the tool tip. Index 0, or no
// selection, counts as unfiltered and clears both texts.
void TYDisplayManager::updateFilterWarning() {
    if (!filterWarningText_) return;
    const int index = filterPopup_ ? filterPopup_->indexOfSelectedItem() : 0;
    if (index <= 0) {
        filterWarningText_->setStringValue("");
        filterWarningText_->setToolTip("");
        return;
    }
    filterWarningText_->setStringValue("F");
    // The tip goes by position: index 1 is folders, index 2 is files, and from 3 on the entry's
    // title is an extension. The fixed entries must keep this order.
    if (index == 1)
        filterWarningText_->setToolTip(localized("Filter on: Folders Only"));
    else if (index == 2)
        filterWarningText_->setToolTip(localized("Filter on: Files Only"));
    else
        filterWarningText_->setToolTip(
            platform::format(localized("Filter on: .%@ Only"), filterPopup_->titleOfSelectedItem()));
}

void TYDisplayManager::resetCurrentSort() {
    // Back to the unflipped direction, then to the user's default key. The key goes through
    // currentSortTag, which makes sure it is a valid one before it serves as an index.
    _globalSortFlip = 1;
    currentSortTag(static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultSortTag")));
    if (sortPopup_) sortPopup_->selectItemAtIndex(currentSortTag_ - 1);
}

// Handles both the pop-up and its copy in the toolbar's menu form, whose choice is carried over by
// title. Choosing a key also resets the direction, then the view is filled again.
void TYDisplayManager::sortDirectory(const Ref<platform::Object>& sender) {
    if (auto item = std::dynamic_pointer_cast<ui::MenuItem>(sender); item && sortPopup_)
        sortPopup_->selectItemWithTitle(item->title());
    _globalSortFlip = 1;
    currentSortTag(senderTag(sender));
    resetDisplays();
}

// An invalid tag is replaced by the user's default, and the line below checks that default as
// well. currentSortTag_ is thus always a key from TYSortByName to TYSortByGroup after this call.
void TYDisplayManager::currentSortTag(int tag) {
    if (tag < TYSortByName || tag > TYSortByGroup)
        tag = static_cast<int>(platform::UserDefaults::standard().integer("TYDefaultSortTag"));
    // A default that is no key either sorts by name.
    currentSortTag_ = tag >= TYSortByName && tag <= TYSortByGroup ? tag : TYSortByName;
}

// --- transfer style --------------------------------------------------------------------------

bool TYDisplayManager::ftpTransferTypeEnabled() const {
    // A site has a transfer style if it implements TYFTPTransferTypeSite. With no site the cast
    // gives null and the answer is false.
    return dynamic_cast<TYFTPTransferTypeSite*>(fileSystemRep().get()) != nullptr;
}

void TYDisplayManager::ftpTransferType(const Ref<platform::Object>& sender) {
    // The reference is held for the whole method because ftp is a plain pointer into the same
    // object. updateTransferTypeControls does the same.
    auto site = fileSystemRep();
    auto* ftp = dynamic_cast<TYFTPTransferTypeSite*>(site.get());
    if (!ftp) return;
    switch (senderTag(sender)) {
    case kBinaryTag: ftp->ftpTransferType(TYFTPTransferType::FTPTransferBinary); break;
    case kAutomaticTag: ftp->ftpTransferType(TYFTPTransferType::FTPTransferByKind); break;
    case kTextTag: ftp->ftpTransferType(TYFTPTransferType::FTPTransferText); break;
    // A sender with another tag leaves the transfer type unchanged.
    default: break;
    }
    // The window's update method is called at once, so the controls need not wait for the next
    // regular update.
    if (window_) windowDidUpdate(*window_);
}

// Shows the site's present transfer type in the pop-up and the short text. On a site without one
// the pop-up is disabled and the text and its tip are cleared.
void TYDisplayManager::updateTransferTypeControls() {
    auto site = fileSystemRep();
    auto* ftp = dynamic_cast<TYFTPTransferTypeSite*>(site.get());
    if (!ftp) {
        if (ftpTransferTypePopup_) ftpTransferTypePopup_->setEnabled(false);
        if (ftpTransferTypeText_) {
            ftpTransferTypeText_->setStringValue("");
            ftpTransferTypeText_->setToolTip("");
        }
        return;
    }
    if (ftpTransferTypePopup_) ftpTransferTypePopup_->setEnabled(true);
    // Both tables follow the order of the transfer types, which start at 1, so type 2 reads index
    // 1, AUTO. The entries of the pop-up must stand in the same order.
    static const char* const shortTexts[] = {"BIN", "AUTO", "TEXT"};
    static const char* const tips[] = {"FTP Transfer Mode: Binary", "FTP Transfer Mode: Automatic",
                                       "FTP Transfer Mode: Text"};
    const int type = ftp->ftpTransferType();
    // A type outside the tables would read past their ends, so the controls then keep what they
    // show.
    if (type < TYFTPTransferType::FTPTransferBinary || type > TYFTPTransferType::FTPTransferText) return;
    if (ftpTransferTypePopup_) ftpTransferTypePopup_->selectItemAtIndex(type - 1);
    if (ftpTransferTypeText_) {
        ftpTransferTypeText_->setStringValue(localized(shortTexts[type - 1]));
        ftpTransferTypeText_->setToolTip(localized(tips[type - 1]));
    }
}

}   // namespace tessaray
