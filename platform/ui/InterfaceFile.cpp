/*
 * Builds windows, menus, views, cells and custom objects from a dictionary description and wires
 * them together by name. The load functions narrow a resource name to a path, then to a parsed
 * description, which an InterfaceBuilder works through in two phases. First it makes the objects
 * recursively, recording names and outlets in the InterfaceFile and queueing links such as targets
 * and delegates. Only if that succeeds does it run the queue, wake the objects and show the
 * windows marked visible. The InterfaceFile then answers lookups by object or outlet name.
 */
#include "platform/ui/InterfaceFile.h"

#include "platform/core/Bundle.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/BrowserCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataBrowser.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <functional>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace platform::ui {

namespace {

const Value& get(const Value& d, const char* key) { return d[key]; }

// Falls back on a null value but not on an empty string, so in makeView a class of "" is looked up
// as it stands and fails instead of becoming a View.
std::string str(const Value& d, const char* key, const std::string& fallback = "") {
    const Value& v = d[key];
    return v.isNull() ? fallback : v.stringValue();
}

// Tests for the key itself. The set-up methods guard many setters with it, so an absent key leaves
// the class's own default alone rather than overwriting it with false, 0 or an empty string.
bool has(const Value& d, const char* key) { return d.contains(key); }
bool flag(const Value& d, const char* key, bool fallback = false) {
    return has(d, key) ? d[key].boolValue() : fallback;
}
double num(const Value& d, const char* key, double fallback = 0) {
    return has(d, key) ? d[key].doubleValue() : fallback;
}
int integer(const Value& d, const char* key, int fallback = 0) { return has(d, key) ? d[key].intValue() : fallback; }

// An array gives x, y, width and height in that order: [10, 20, 100, 30] is 100 wide and starts at
// x 10. Anything else is parsed as a rectangle string.
Rect rectOf(const Value& v) {
    if (v.isArray())
        return Rect(v.at(0).doubleValue(), v.at(1).doubleValue(), v.at(2).doubleValue(), v.at(3).doubleValue());
    return rectFromString(v.stringValue());
}

Size sizeOf(const Value& v) {
    if (v.isArray()) return Size{v.at(0).doubleValue(), v.at(1).doubleValue()};
    return sizeFromString(v.stringValue());
}

// Takes a dictionary or a short string. In the dictionary a missing family means the system font
// and a missing size the system size; bold and italic are then applied to the result, so they can
// be combined.
Font fontOf(const Value& v) {
    if (v.isDictionary()) {
        double size = num(v, "size", Font::systemFontSize());
        Font f = has(v, "family") ? Font::named(str(v, "family"), size) : Font::systemFont(size);
        if (flag(v, "bold")) f = f.bold();
        if (flag(v, "italic")) f = f.italic();
        return f;
    }
    // "system", "system 11", "bold 13", "fixed 10", or "<family> <size>".
    std::istringstream in(v.stringValue());
    // Extraction stops at white space, so the string form suits one-word families only; a name
    // with spaces needs the dictionary. Without a number the size is 0 and is passed on as 0, as
    // for a plain "system".
    std::string family;
    double size = 0;
    in >> family >> size;
    if (family == "system" || family.empty()) return Font::systemFont(size);
    if (family == "bold") return Font::boldSystemFont(size);
    if (family == "small") return Font::systemFont(Font::smallSystemFontSize());
    if (family == "label") return Font::labelFont(size);
    if (family == "fixed") return Font::userFixedPitchFont(size);
    return Font::named(family, size);
}

// The callers skip the setter when this is empty, so a name that yields no colour leaves the
// object's own in place and is not reported as an error.
std::optional<Color> colorOf(const Value& v) { return Color::named(v.stringValue()); }

TextAlignment alignmentOf(const Value& v) {
    if (v.isNumber()) return TextAlignment(v.intValue());
    std::string s = v.stringValue();
    if (s == "right") return TextAlignment::Right;
    if (s == "center" || s == "centre") return TextAlignment::Center;
    if (s == "justified") return TextAlignment::Justified;
    if (s == "natural") return TextAlignment::Natural;
    return TextAlignment::Left;
}

// A mask given as a number or as a list of flag names.
unsigned maskOf(const Value& v, std::initializer_list<std::pair<const char*, unsigned>> names) {
    // A number is the finished mask; a list is combined name by name, so ["titled", "closable"]
    // becomes the two bits ORed together. Names not in the table add nothing and raise no error.
    if (v.isNumber()) return unsigned(v.intValue());
    unsigned m = 0;
    for (const Value& part : v.asArray()) {
        std::string s = part.stringValue();
        for (const auto& [name, bit] : names)
            if (s == name) m |= bit;
    }
    return m;
}

unsigned autoresizingOf(const Value& v) {
    return maskOf(v, {{"minX", ViewMinXMargin},
                      {"width", ViewWidthSizable},
                      {"maxX", ViewMaxXMargin},
                      {"minY", ViewMinYMargin},
                      {"height", ViewHeightSizable},
                      {"maxY", ViewMaxYMargin}});
}

unsigned styleOf(const Value& v, unsigned fallback) {
    // Only a null value takes the fallback: an empty list passes through maskOf and gives 0, a
    // window with none of these flags.
    if (v.isNull()) return fallback;
    return maskOf(v, {{"titled", TitledWindowMask},
                      {"closable", ClosableWindowMask},
                      {"miniaturizable", MiniaturizableWindowMask},
                      {"resizable", ResizableWindowMask},
                      {"utility", UtilityWindowMask}});
}

// A null value means Command alone, while an empty list means no modifier at all. The words option
// and alternate set the same bit.
unsigned modifiersOf(const Value& v) {
    if (v.isNull()) return CommandKeyMask;
    return maskOf(v, {{"command", CommandKeyMask},
                      {"shift", ShiftKeyMask},
                      {"option", AlternateKeyMask},
                      {"alternate", AlternateKeyMask},
                      {"control", ControlKeyMask}});
}

// As in the other word tables here, an unknown word is not an error but selects the final return,
// in this case MomentaryPushIn.
ButtonType buttonTypeOf(const std::string& s) {
    if (s == "switch" || s == "checkBox") return ButtonType::Switch;
    if (s == "radio") return ButtonType::Radio;
    if (s == "toggle") return ButtonType::Toggle;
    if (s == "pushOnPushOff") return ButtonType::PushOnPushOff;
    if (s == "momentaryChange") return ButtonType::MomentaryChange;
    if (s == "momentaryLight") return ButtonType::MomentaryLight;
    if (s == "onOff") return ButtonType::OnOff;
    return ButtonType::MomentaryPushIn;
}

ImagePosition imagePositionOf(const std::string& s) {
    if (s == "only") return ImagePosition::ImageOnly;
    if (s == "left") return ImagePosition::ImageLeft;
    if (s == "right") return ImagePosition::ImageRight;
    if (s == "above") return ImagePosition::ImageAbove;
    if (s == "below") return ImagePosition::ImageBelow;
    if (s == "overlaps") return ImagePosition::ImageOverlaps;
    return ImagePosition::NoImage;
}

BorderType borderTypeOf(const std::string& s) {
    if (s == "line") return BorderType::LineBorder;
    if (s == "bezel") return BorderType::BezelBorder;
    if (s == "groove") return BorderType::GrooveBorder;
    return BorderType::NoBorder;
}

TitlePosition titlePositionOf(const std::string& s) {
    if (s == "none") return TitlePosition::NoTitle;
    if (s == "aboveTop") return TitlePosition::AboveTop;
    if (s == "belowTop") return TitlePosition::BelowTop;
    if (s == "aboveBottom") return TitlePosition::AboveBottom;
    if (s == "atBottom") return TitlePosition::AtBottom;
    if (s == "belowBottom") return TitlePosition::BelowBottom;
    return TitlePosition::AtTop;
}

MatrixMode matrixModeOf(const Value& v) {
    if (v.isNumber()) return MatrixMode(v.intValue());
    std::string s = v.stringValue();
    if (s == "highlight") return MatrixMode::Highlight;
    if (s == "list") return MatrixMode::List;
    if (s == "track") return MatrixMode::Track;
    return MatrixMode::Radio;
}

}   // namespace

// Makes the objects of one file.
class InterfaceBuilder {
public:
    // The builder writes into the file through a reference, so the file must outlive it. One
    // builder serves one build, since the queues and the first error are not cleared afterwards.
    InterfaceBuilder(InterfaceFile& file, const Ref<Object>& owner) : file_(file), owner_(owner) {}

    bool build(const Value& description, const std::string& only, std::string* error);

private:
    Ref<Object> makeObject(const Value& d);
    Ref<Object> instantiate(const Value& d, const std::string& kind, const std::function<Ref<Object>()>& base);
    Ref<View> makeView(const Value& d);
    Ref<Window> makeWindow(const Value& d);
    Ref<Menu> makeMenu(const Value& d);
    Ref<MenuItem> makeMenuItem(const Value& d);
    Ref<Cell> makeCell(const Value& d, const std::string& fallbackKind);
    CellFactory cellFactory(const std::string& className);
    void setUpView(View& v, const Value& d);
    void setUpControl(Control& c, const Value& d);
    void setUpCell(Cell& c, const Value& d);
    void addSubviews(View& into, const Value& list);
    void remember(const Value& d, const Ref<Object>& o);
    Ref<Object> resolve(const std::string& name) const;
    // Queues work that depends on names, because an object may refer to one that is made further
    // on in the description. The closures that capture this are run by build while the builder
    // still exists, so they must not be handed out for later use.
    void later(std::function<void()> fn) { connections_.push_back(std::move(fn)); }
    // Keeps the first message, since later ones may only follow from it. It does not stop anything
    // by itself: the methods return nullptr or carry on, and build checks error_ after each
    // top-level object.
    void fail(const std::string& message) {
        if (error_.empty()) error_ = message;
    }

    InterfaceFile& file_;
    Ref<Object> owner_;
    std::vector<std::function<void()>> connections_;
    // Each object passed to remember, in the order made, so a container comes before its contents.
    // It holds references, which keeps the objects alive until they have been woken.
    std::vector<Ref<Object>> made_;
    std::vector<Ref<View>> views_;
    std::vector<Ref<Window>> visible_;
    std::string error_;
};

// An empty name, FirstResponder and an unknown name all give null, so a misspelled target is not
// reported. Owner and Application are tested before the table and therefore win over objects given
// those names.
Ref<Object> InterfaceBuilder::resolve(const std::string& name) const {
    if (name.empty() || name == "FirstResponder") return nullptr;
    if (name == "Owner") return owner_;
    if (name == "Application") return Application::shared().weak_from_this().lock();
    auto it = file_.named_.find(name);
    return it == file_.named_.end() ? nullptr : it->second;
}

// Registers an object for waking and, when the description asks, for lookup by name and outlet. If
// two objects have the same name the later one replaces the earlier in the table, though both stay
// on the list for waking.
void InterfaceBuilder::remember(const Value& d, const Ref<Object>& o) {
    if (!o) return;
    made_.push_back(o);
    std::string name = str(d, "name");
    if (!name.empty()) file_.named_[name] = o;
    if (has(d, "outlets")) {
        // Outlets are keyed by the object's address and hold target names, not objects.
        // InterfaceFile::outlet resolves them at lookup, so they may name something made later
        // without using the queue.
        auto& map = file_.outlets_[o.get()];
        for (const auto& [outlet, target] : get(d, "outlets").asDictionary()) map[outlet] = target.stringValue();
    }
}

// A customClass wins over the base maker, which is then not called. The registry can return an
// object of another type, so the caller must cast the result and check it; kind serves for the
// error text only.
Ref<Object> InterfaceBuilder::instantiate(const Value& d, const std::string& kind,
                                          const std::function<Ref<Object>()>& base) {
    std::string custom = str(d, "customClass");
    if (custom.empty()) return base();
    Ref<Object> o = ClassRegistry::shared().make(custom);
    if (!o) {
        fail("unknown class \"" + custom + "\" for a " + kind);
        return nullptr;
    }
    return o;
}

Ref<Object> InterfaceBuilder::makeObject(const Value& d) {
    if (!d.isDictionary()) {
        fail("an object is not a dictionary");
        return nullptr;
    }
    // A missing class means different things by place: here it calls for a registered customClass,
    // while a nested view without a class is a plain View. Words not handled here go to makeView,
    // which reports those it does not know.
    std::string kind = str(d, "class");
    if (kind == "Window" || kind == "Panel") return makeWindow(d);
    if (kind == "Menu") return makeMenu(d);
    if (kind == "Object" || kind.empty()) {
        std::string custom = str(d, "customClass");
        Ref<Object> o = ClassRegistry::shared().make(custom);
        if (!o) {
            fail("unknown class \"" + custom + "\"");
            return nullptr;
        }
        remember(d, o);
        return o;
    }
    return makeView(d);
}

Ref<Window> InterfaceBuilder::makeWindow(const Value& d) {
    std::string kind = str(d, "class");
    bool panel = kind == "Panel";
    Rect frame = has(d, "frame") ? rectOf(get(d, "frame")) : Rect(100, 100, 400, 300);
    // Reaches the window only through the base lambda, so a customClass window keeps the style its
    // own maker gave it.
    unsigned style = styleOf(get(d, "style"), panel ? Panel::kPanelStyle : Window::kDefaultStyle);
    Ref<Object> o = instantiate(d, kind, [&]() -> Ref<Object> {
        if (panel) return make<Panel>(frame, style);
        return make<Window>(frame, style);
    });
    auto w = std::dynamic_pointer_cast<Window>(o);
    if (!w) {
        if (o) fail("class \"" + str(d, "customClass") + "\" is no window");
        return nullptr;
    }
    if (has(d, "customClass")) {
        // A window made by name: give it the frame the file asks for.
        w->setContentSize(frame.size);
        w->setFrameOrigin(Point{frame.origin.x, frame.origin.y});
    }
    // Comes before the contents are made, so the window's awakeFromInterface runs ahead of theirs.
    remember(d, w);
    if (has(d, "name")) w->setInterfaceName(str(d, "name"));
    if (has(d, "title")) w->setTitle(str(d, "title"));
    if (has(d, "minSize")) w->setMinSize(sizeOf(get(d, "minSize")));
    if (has(d, "maxSize")) w->setMaxSize(sizeOf(get(d, "maxSize")));
    if (flag(d, "center")) w->center();
    if (has(d, "floating")) w->setFloating(flag(d, "floating"));
    if (has(d, "hidesOnDeactivate")) w->setHidesOnDeactivate(flag(d, "hidesOnDeactivate"));
    if (auto* p = dynamic_cast<Panel*>(w.get())) {
        if (has(d, "becomesKeyOnlyIfNeeded")) p->setBecomesKeyOnlyIfNeeded(flag(d, "becomesKeyOnlyIfNeeded"));
        if (has(d, "worksWhenModal")) p->setWorksWhenModal(flag(d, "worksWhenModal"));
    }
    if (has(d, "backgroundColor"))
        if (auto c = colorOf(get(d, "backgroundColor"))) w->setBackgroundColor(*c);
    // The content view must be set before subviews are added, because those go into whichever
    // content view the window has at that moment; the other way round they would be left in the
    // replaced one.
    if (has(d, "contentView")) {
        if (Ref<View> v = makeView(get(d, "contentView"))) w->setContentView(v);
    }
    if (has(d, "subviews")) addSubviews(*w->contentView(), get(d, "subviews"));
    if (has(d, "autosaveName")) {
        std::string name = str(d, "autosaveName");
        // This names no object but is queued as well, so it takes effect on the finished window
        // and not at all if the build fails. The captured reference keeps the window alive until
        // then.
        later([w, name] { w->setFrameAutosaveName(name); });
    }
    if (has(d, "delegate")) {
        std::string name = str(d, "delegate");
        later([this, w, name] { w->setDelegate(resolve(name)); });
    }
    if (has(d, "initialFirstResponder")) {
        std::string name = str(d, "initialFirstResponder");
        later([this, w, name] { w->setInitialFirstResponder(std::dynamic_pointer_cast<View>(resolve(name))); });
    }
    if (has(d, "defaultButton")) {
        std::string name = str(d, "defaultButton");
        later([this, w, name] { w->setDefaultButton(std::dynamic_pointer_cast<Button>(resolve(name))); });
    }
    if (flag(d, "visible")) visible_.push_back(w);
    return w;
}

// Makes the menu and its items, recursing through makeMenuItem for submenus. Installing it as the
// application's main or windows menu is queued, so a failed build leaves the menus in use
// unchanged.
Ref<Menu> InterfaceBuilder::makeMenu(const Value& d) {
    auto menu = make<Menu>(str(d, "title"));
    remember(d, menu);
    if (has(d, "autoenablesItems")) menu->setAutoenablesItems(flag(d, "autoenablesItems"));
    if (has(d, "number")) menu->setNumber(integer(d, "number"));
    for (const Value& item : get(d, "items").asArray())
        if (Ref<MenuItem> i = makeMenuItem(item)) menu->addItem(i);
    if (flag(d, "mainMenu")) later([menu] { Application::shared().setMainMenu(menu); });
    if (flag(d, "windowsMenu")) later([menu] { Application::shared().setWindowsMenu(menu); });
    return menu;
}

Ref<MenuItem> InterfaceBuilder::makeMenuItem(const Value& d) {
    // A separator returns before remember, so a name, tag or target in its description has no
    // effect.
    if (flag(d, "separator")) return MenuItem::separatorItem();
    auto item = make<MenuItem>(str(d, "title"), Selector(), str(d, "keyEquivalent"));
    remember(d, item);
    if (has(d, "modifiers")) item->setKeyEquivalentModifierMask(modifiersOf(get(d, "modifiers")));
    item->setTag(integer(d, "tag"));
    if (has(d, "command")) item->setCommand(commandCodeOf(str(d, "command")));
    if (has(d, "state")) item->setState(integer(d, "state"));
    if (has(d, "enabled")) item->setEnabled(flag(d, "enabled"));
    if (has(d, "image")) item->setImage(Image::named(str(d, "image")));
    if (has(d, "action")) item->setAction(Actions::named(str(d, "action")));
    if (has(d, "target")) {
        std::string name = str(d, "target");
        later([this, item, name] { item->setTarget(resolve(name)); });
    }
    if (has(d, "submenu")) {
        // Works on a copy because the description is const, and gives the submenu its item's title
        // by default: an item "File" whose submenu has no title opens a menu titled "File".
        Value sub = get(d, "submenu");
        if (!sub.contains("title")) sub.set("title", str(d, "title"));
        item->setSubmenu(makeMenu(sub));
    }
    return item;
}

CellFactory InterfaceBuilder::cellFactory(const std::string& className) {
    if (className.empty() || className == "ActionCell") return Matrix::cellClassOf<ActionCell>();
    if (className == "Cell") return Matrix::cellClassOf<Cell>();
    if (className == "ButtonCell") return Matrix::cellClassOf<ButtonCell>();
    if (className == "TextFieldCell") return Matrix::cellClassOf<TextFieldCell>();
    if (className == "BrowserCell") return Matrix::cellClassOf<BrowserCell>();
    if (!ClassRegistry::shared().contains(className)) {
        fail("unknown cell class \"" + className + "\"");
        return Matrix::cellClassOf<ActionCell>();
    }
    // The name is captured by copy because the matrix may keep the maker after this call returns.
    return [className] { return ClassRegistry::shared().makeAs<Cell>(className); };
}

Ref<Cell> InterfaceBuilder::makeCell(const Value& d, const std::string& fallbackKind) {
    // fallbackKind applies when no class is given. A customClass skips cellFactory, so the class
    // key beside it is ignored.
    std::string kind = str(d, "class", fallbackKind);
    Ref<Cell> cell;
    if (has(d, "customClass")) {
        cell = ClassRegistry::shared().makeAs<Cell>(str(d, "customClass"));
        if (!cell) fail("unknown cell class \"" + str(d, "customClass") + "\"");
    } else {
        cell = cellFactory(kind)();
    }
    if (!cell) return nullptr;
    remember(d, cell);
    setUpCell(*cell, d);
    return cell;
}

// Applies the keys a cell understands, choosing by its real type, so a registered subclass of
// ButtonCell gets the button keys too. It serves separate cells, matrix cells and the cell inside
// a Button, which receives the button's own description.
void InterfaceBuilder::setUpCell(Cell& c, const Value& d) {
    if (auto* b = dynamic_cast<ButtonCell*>(&c)) {
        if (has(d, "buttonType")) b->setButtonType(buttonTypeOf(str(d, "buttonType")));
        if (has(d, "title")) b->setTitle(str(d, "title"));
        if (has(d, "alternateTitle")) b->setAlternateTitle(str(d, "alternateTitle"));
        if (has(d, "alternateImage")) b->setAlternateImage(Image::named(str(d, "alternateImage")));
        if (has(d, "imagePosition")) b->setImagePosition(imagePositionOf(str(d, "imagePosition")));
        if (has(d, "keyEquivalent")) b->setKeyEquivalent(str(d, "keyEquivalent"));
        if (has(d, "transparent")) b->setTransparent(flag(d, "transparent"));
        if (str(d, "bezelStyle") == "disclosure") b->setBezelStyle(BezelStyle::Disclosure);
    } else if (has(d, "title")) {
        c.setTitle(str(d, "title"));
    }
    if (auto* t = dynamic_cast<TextFieldCell*>(&c)) {
        if (has(d, "textColor"))
            if (auto col = colorOf(get(d, "textColor"))) t->setTextColor(*col);
        if (has(d, "backgroundColor"))
            if (auto col = colorOf(get(d, "backgroundColor"))) t->setBackgroundColor(*col);
        if (has(d, "drawsBackground")) t->setDrawsBackground(flag(d, "drawsBackground"));
        if (has(d, "placeholder")) t->setPlaceholderString(str(d, "placeholder"));
    }
    if (auto* b = dynamic_cast<BrowserCell*>(&c))
        if (has(d, "leaf")) b->setLeaf(flag(d, "leaf"));
    if (has(d, "stringValue")) c.setStringValue(str(d, "stringValue"));
    if (has(d, "image")) c.setImage(Image::named(str(d, "image")));
    if (has(d, "state")) c.setState(integer(d, "state"));
    if (has(d, "allowsMixedState")) c.setAllowsMixedState(flag(d, "allowsMixedState"));
    if (has(d, "enabled")) c.setEnabled(flag(d, "enabled"));
    if (has(d, "editable")) c.setEditable(flag(d, "editable"));
    if (has(d, "bordered")) c.setBordered(flag(d, "bordered"));
    if (has(d, "bezeled")) c.setBezeled(flag(d, "bezeled"));
    if (has(d, "wraps")) c.setWraps(flag(d, "wraps"));
    if (has(d, "font")) c.setFont(fontOf(get(d, "font")));
    if (has(d, "alignment")) c.setAlignment(alignmentOf(get(d, "alignment")));
    if (has(d, "tag")) c.setTag(integer(d, "tag"));
    if (has(d, "action")) c.setAction(Actions::named(str(d, "action")));
    if (has(d, "target")) {
        std::string name = str(d, "target");
        // Null when no shared pointer owns the cell, hence the test in the closure; the target is
        // then not set.
        Ref<Cell> cell = std::dynamic_pointer_cast<Cell>(c.weak_from_this().lock());
        later([this, cell, name] {
            if (cell) cell->setTarget(resolve(name));
        });
    }
}

// Applies the keys common to all views. makeView calls it before the class-specific blocks, and
// the table header relies on that, as it takes its width from the frame set here.
void InterfaceBuilder::setUpView(View& v, const Value& d) {
    if (has(d, "frame")) v.setFrame(rectOf(get(d, "frame")));
    if (has(d, "tag")) v.setTag(integer(d, "tag"));
    if (has(d, "autoresizing")) v.setAutoresizingMask(autoresizingOf(get(d, "autoresizing")));
    if (has(d, "toolTip")) v.setToolTip(str(d, "toolTip"));
    if (has(d, "controlID")) {
        // Two forms mean the same: the array ["main", 3] and a dictionary with signature "main"
        // and index 3.
        const Value& id = get(d, "controlID");
        if (id.isArray())
            v.setControlID(id.at(0).stringValue(), id.at(1).intValue());
        else
            v.setControlID(str(id, "signature"), integer(id, "index"));
    }
    if (has(d, "menu")) {
        std::string name = str(d, "menu");
        Ref<View> view = std::dynamic_pointer_cast<View>(v.weak_from_this().lock());
        later([this, view, name] { view->setMenu(std::dynamic_pointer_cast<Menu>(resolve(name))); });
    }
}

void InterfaceBuilder::setUpControl(Control& c, const Value& d) {
    if (has(d, "command")) c.setCommand(commandCodeOf(str(d, "command")));
    if (has(d, "font")) c.setFont(fontOf(get(d, "font")));
    if (has(d, "alignment")) c.setAlignment(alignmentOf(get(d, "alignment")));
    if (has(d, "stringValue")) c.setStringValue(str(d, "stringValue"));
    if (has(d, "intValue")) c.setIntValue(integer(d, "intValue"));
    if (has(d, "enabled")) c.setEnabled(flag(d, "enabled"));
    if (has(d, "action")) c.setAction(Actions::named(str(d, "action")));
    if (has(d, "target")) {
        std::string name = str(d, "target");
        Ref<Control> control = std::dynamic_pointer_cast<Control>(c.weak_from_this().lock());
        later([this, control, name] { control->setTarget(resolve(name)); });
    }
}

// Adds views in list order. One that cannot be made is left out and the rest are still built, but
// the recorded error makes the whole build fail in the end.
void InterfaceBuilder::addSubviews(View& into, const Value& list) {
    for (const Value& sub : list.asArray())
        if (Ref<View> v = makeView(sub)) into.addSubview(v);
}

// Makes one view and, through its children, the tree below it. The steps are creation,
// registration, common keys, then blocks chosen by dynamic_cast on the real type, so a customClass
// derived from Button takes the button keys whatever its class key says.
Ref<View> InterfaceBuilder::makeView(const Value& d) {
    std::string kind = str(d, "class", "View");
    static const std::map<std::string, std::function<Ref<View>()>> bases = {
        {"View", [] { return Ref<View>(make<View>()); }},
        {"Button", [] { return Ref<View>(make<Button>()); }},
        {"TextField", [] { return Ref<View>(make<TextField>()); }},
        {"ComboBox", [] { return Ref<View>(make<ComboBox>()); }},
        {"PopUpButton", [] { return Ref<View>(make<PopUpButton>()); }},
        {"ProgressIndicator", [] { return Ref<View>(make<ProgressIndicator>()); }},
        {"Box", [] { return Ref<View>(make<Box>()); }},
        {"TabView", [] { return Ref<View>(make<TabView>()); }},
        {"ImageView", [] { return Ref<View>(make<ImageView>()); }},
        {"Matrix", [] { return Ref<View>(make<Matrix>()); }},
        {"ScrollView", [] { return Ref<View>(make<ScrollView>()); }},
        {"DataBrowser", [] { return Ref<View>(make<DataBrowser>()); }},
        {"TableView", [] { return Ref<View>(make<TableView>()); }},
        {"OutlineView", [] { return Ref<View>(make<OutlineView>()); }},
        {"DatePicker", [] { return Ref<View>(make<DatePicker>()); }},
        {"TextView", [] { return Ref<View>(make<TextView>()); }},
    };
    auto base = bases.find(kind);
    // The class key is checked even when customClass will replace the base, so a custom view needs
    // a known class here or none at all.
    if (base == bases.end()) {
        fail("unknown class \"" + kind + "\"");
        return nullptr;
    }
    Ref<Object> o = instantiate(d, kind, [&] { return Ref<Object>(base->second()); });
    auto v = std::dynamic_pointer_cast<View>(o);
    if (!v) {
        if (o) fail("class \"" + str(d, "customClass") + "\" is no view");
        return nullptr;
    }
    remember(d, v);
    views_.push_back(v);
    setUpView(*v, d);

    if (auto* p = dynamic_cast<DatePicker*>(v.get())) {
        std::string e = str(d, "elements");
        if (e == "date")
            p->setElements(DatePickerElements::Date);
        else if (e == "time")
            p->setElements(DatePickerElements::Time);
    }
    if (auto* b = dynamic_cast<DataBrowser*>(v.get())) {
        // Columns: property (four characters), title, width.
        for (const Value& c : get(d, "columns").asArray())
            b->addColumn(commandCodeOf(str(c, "property")), str(c, "title"), c["width"].doubleValue());
    }
    if (auto* t = dynamic_cast<TableView*>(v.get())) {
        // Columns: identifier, title, width, minWidth, maxWidth, editable,
        // resizable, the data cell's font and alignment; a header unless
        // "headerView" is false.
        for (const Value& c : get(d, "tableColumns").asArray()) {
            auto col = make<TableColumn>(str(c, "identifier"));
            remember(c, col);
            col->setTitle(str(c, "title"));
            if (has(c, "minWidth")) col->setMinWidth(c["minWidth"].doubleValue());
            if (has(c, "maxWidth")) col->setMaxWidth(c["maxWidth"].doubleValue());
            if (has(c, "width")) col->setWidth(c["width"].doubleValue());
            if (has(c, "editable")) col->setEditable(flag(c, "editable"));
            if (has(c, "resizable")) col->setResizable(flag(c, "resizable"));
            if (has(c, "font")) col->dataCell()->setFont(fontOf(get(c, "font")));
            if (has(c, "alignment")) col->dataCell()->setAlignment(alignmentOf(get(c, "alignment")));
            t->addTableColumn(col);
        }
        if (has(d, "rowHeight")) t->setRowHeight(d["rowHeight"].doubleValue());
        if (has(d, "spacing")) t->setIntercellSpacing(sizeOf(get(d, "spacing")));
        if (has(d, "allowsMultipleSelection")) t->setAllowsMultipleSelection(flag(d, "allowsMultipleSelection"));
        if (has(d, "allowsEmptySelection")) t->setAllowsEmptySelection(flag(d, "allowsEmptySelection"));
        if (flag(d, "headerView", true))
            t->setHeaderView(make<TableHeaderView>(Rect(0, 0, t->frame().width(), TableHeaderView::DefaultHeight)));
        // Follows the column loop because outlineColumn is looked up by identifier among the
        // columns just added.
        if (auto* o = dynamic_cast<OutlineView*>(t)) {
            if (has(d, "outlineColumn"))
                o->setOutlineTableColumn(o->tableColumnWithIdentifier(str(d, "outlineColumn")));
            if (has(d, "indentationPerLevel")) o->setIndentationPerLevel(d["indentationPerLevel"].doubleValue());
        }
        if (has(d, "doubleAction")) t->setDoubleAction(Actions::named(str(d, "doubleAction")));
    }
    // The cell class, prototype and sizes are set before renewRows, so they are in effect when the
    // grid is filled; individual cells and the selection come after it because they need the grid.
    if (auto* m = dynamic_cast<Matrix*>(v.get())) {
        if (has(d, "mode")) m->setMode(matrixModeOf(get(d, "mode")));
        if (has(d, "allowsEmptySelection")) m->setAllowsEmptySelection(flag(d, "allowsEmptySelection"));
        if (has(d, "cellClass")) m->setCellClass(cellFactory(str(d, "cellClass")));
        if (has(d, "prototype")) m->setPrototype(makeCell(get(d, "prototype"), "ActionCell"));
        if (has(d, "cellSize")) m->setCellSize(sizeOf(get(d, "cellSize")));
        if (has(d, "spacing")) m->setIntercellSpacing(sizeOf(get(d, "spacing")));
        if (has(d, "drawsBackground")) m->setDrawsBackground(flag(d, "drawsBackground"));
        if (has(d, "backgroundColor"))
            if (auto c = colorOf(get(d, "backgroundColor"))) m->setBackgroundColor(*c);
        if (has(d, "autoscroll")) m->setAutoscroll(flag(d, "autoscroll"));
        // Rows alone mean a single column: rows 3 gives a 3 by 1 grid. Without rows the grid is
        // not renewed and the cell list is not used, whatever it holds.
        int rows = integer(d, "rows"), cols = integer(d, "columns", rows > 0 ? 1 : 0);
        const Array& cells = get(d, "cells").asArray();
        if (rows > 0 && cols > 0) m->renewRows(rows, cols);
        // Stops at the end of the grid, so surplus cells are ignored and positions past the end of
        // the list keep the matrix's own. The test of cols also guards the division below.
        for (std::size_t i = 0; i < cells.size() && cols > 0 && int(i) < rows * cols; ++i) {
            const Value& cd = cells[i];
            // Cells are listed row by row: with 3 columns, index 5 is row 1, column 2.
            int r = int(i) / cols, col = int(i) % cols;
            // A cell with a class replaces the one in the grid; otherwise the existing cell is
            // changed in place, so an empty dictionary serves as a placeholder that skips a
            // position.
            if (has(cd, "class") || has(cd, "customClass")) {
                if (Ref<Cell> c = makeCell(cd, "ActionCell")) m->putCell(c, r, col);
            } else if (Ref<Cell> c = m->cellAtRow(r, col)) {
                // A cell of the matrix's own class, set up as the file says.
                remember(cd, c);
                setUpCell(*c, cd);
            }
        }
        if (has(d, "selectedRow")) m->selectCellAtRow(integer(d, "selectedRow"), integer(d, "selectedColumn"));
        if (has(d, "doubleAction")) m->setDoubleAction(Actions::named(str(d, "doubleAction")));
    }
    if (auto* c = dynamic_cast<Control*>(v.get())) {
        if (auto* b = dynamic_cast<Button*>(c)) {
            // The title, image and state of a button are set on its cell. Keys also known to
            // setUpControl, such as font and action, are applied a second time by it.
            if (Ref<ButtonCell> bc = b->buttonCell()) setUpCell(*bc, d);
        }
        if (auto* t = dynamic_cast<TextField*>(c)) {
            // A label unless said otherwise: not editable, no bezel, no
            // background. A combo box is editable unless said otherwise.
            auto* combo = dynamic_cast<ComboBox*>(t);
            // The bezel and background fall back to this value: editable true turns all three on
            // for a text field, and adding bezeled false removes just the bezel.
            bool editable = flag(d, "editable", combo != nullptr);
            t->setEditable(editable);
            t->setBezeled(flag(d, "bezeled", editable));
            t->setDrawsBackground(flag(d, "drawsBackground", editable));
            if (has(d, "bordered")) t->setBordered(flag(d, "bordered"));
            if (has(d, "selectable")) t->setSelectable(flag(d, "selectable"));
            if (has(d, "secure")) t->setSecure(flag(d, "secure"));
            if (has(d, "wraps")) t->cell()->setWraps(flag(d, "wraps"));
            if (has(d, "textColor"))
                if (auto col = colorOf(get(d, "textColor"))) t->setTextColor(*col);
            if (has(d, "backgroundColor"))
                if (auto col = colorOf(get(d, "backgroundColor"))) t->setBackgroundColor(*col);
            if (has(d, "placeholder")) t->setPlaceholderString(str(d, "placeholder"));
            if (combo) {
                for (const Value& item : get(d, "items").asArray()) combo->addItemWithObjectValue(item.stringValue());
                if (has(d, "selectedIndex")) combo->selectItemAtIndex(integer(d, "selectedIndex"));
            }
            if (has(d, "delegate")) {
                std::string name = str(d, "delegate");
                Ref<TextField> field = std::dynamic_pointer_cast<TextField>(v);
                later([this, field, name] { field->setDelegate(resolve(name)); });
            }
        }
        if (auto* p = dynamic_cast<PopUpButton*>(c)) {
            if (has(d, "pullsDown")) p->setPullsDown(flag(d, "pullsDown"));
            // A string is shorthand for an item with only a title; a dictionary goes through
            // makeMenuItem and can carry an action, target or submenu.
            for (const Value& item : get(d, "items").asArray()) {
                if (item.isDictionary()) {
                    if (Ref<MenuItem> i = makeMenuItem(item)) p->itemMenu()->addItem(i);
                } else {
                    p->itemMenu()->addItem(item.stringValue());
                }
            }
            if (p->numberOfItems() > 0) p->selectItemAtIndex(integer(d, "selectedIndex", 0));
            if (has(d, "title")) p->setTitle(str(d, "title"));
        }
        if (auto* iv = dynamic_cast<ImageView*>(c)) {
            if (has(d, "image")) iv->setImage(Image::named(str(d, "image")));
            // Other words, or no key, keep the scaling the view already has, ProportionallyDown
            // for a plain ImageView. The frame style below works the same way, starting from None.
            std::string s = str(d, "scaling");
            if (s == "none")
                iv->setImageScaling(ImageScaling::None);
            else if (s == "axes")
                iv->setImageScaling(ImageScaling::AxesIndependently);
            else if (s == "proportionally")
                iv->setImageScaling(ImageScaling::ProportionallyUpOrDown);
            std::string f = str(d, "frameStyle");
            if (f == "photo")
                iv->setImageFrameStyle(ImageFrameStyle::Photo);
            else if (f == "grayBezel")
                iv->setImageFrameStyle(ImageFrameStyle::GrayBezel);
            else if (f == "groove")
                iv->setImageFrameStyle(ImageFrameStyle::Groove);
            else if (f == "button")
                iv->setImageFrameStyle(ImageFrameStyle::Button);
        }
        // Runs after the class blocks, so values and actions are set on a control whose items,
        // cells and editing state are already in place.
        setUpControl(*c, d);
    }
    if (auto* t = dynamic_cast<TextView*>(v.get())) {
        if (has(d, "string")) t->setString(str(d, "string"));
        if (has(d, "editable")) t->setEditable(flag(d, "editable"));
        if (has(d, "font")) t->setFont(fontOf(get(d, "font")));
    }
    if (auto* p = dynamic_cast<ProgressIndicator*>(v.get())) {
        if (str(d, "style") == "spinning") p->setStyle(ProgressIndicatorStyle::Spinning);
        if (has(d, "minValue")) p->setMinValue(num(d, "minValue"));
        if (has(d, "maxValue")) p->setMaxValue(num(d, "maxValue"));
        if (has(d, "value")) p->setDoubleValue(num(d, "value"));
        if (has(d, "indeterminate")) p->setIndeterminate(flag(d, "indeterminate"));
        if (has(d, "displayedWhenStopped")) p->setDisplayedWhenStopped(flag(d, "displayedWhenStopped"));
    }
    // From here one chain decides where children go: a box puts them in its content view, a tab
    // view in its items, a scroll view in its document view, and other views hold them directly. A
    // plain subviews key on a tab or scroll view is therefore not used.
    if (auto* b = dynamic_cast<Box*>(v.get())) {
        if (has(d, "title")) b->setTitle(str(d, "title"));
        if (has(d, "titlePosition")) b->setTitlePosition(titlePositionOf(str(d, "titlePosition")));
        if (has(d, "titleFont")) b->setTitleFont(fontOf(get(d, "titleFont")));
        if (has(d, "borderType")) b->setBorderType(borderTypeOf(str(d, "borderType")));
        if (str(d, "boxType") == "separator") b->setBoxType(BoxType::Separator);
        if (has(d, "contentMargins")) b->setContentViewMargins(sizeOf(get(d, "contentMargins")));
        if (has(d, "subviews")) addSubviews(*b->contentView(), get(d, "subviews"));
    } else if (auto* tv = dynamic_cast<TabView*>(v.get())) {
        for (const Value& itemD : get(d, "items").asArray()) {
            auto item = make<TabViewItem>(str(itemD, "identifier"));
            remember(itemD, item);
            item->setLabel(str(itemD, "label"));
            if (has(itemD, "view")) {
                // A given view replaces the item's own first, so that subviews land in the one
                // that stays.
                if (Ref<View> iv = makeView(get(itemD, "view"))) item->setView(iv);
            }
            if (has(itemD, "subviews")) addSubviews(*item->view(), get(itemD, "subviews"));
            tv->addTabViewItem(item);
        }
        if (has(d, "delegate")) {
            std::string name = str(d, "delegate");
            Ref<TabView> tab = std::dynamic_pointer_cast<TabView>(v);
            later([this, tab, name] { tab->setDelegate(resolve(name)); });
        }
    } else if (auto* sv = dynamic_cast<ScrollView*>(v.get())) {
        if (has(d, "hasVerticalScroller")) sv->setHasVerticalScroller(flag(d, "hasVerticalScroller"));
        if (has(d, "hasHorizontalScroller")) sv->setHasHorizontalScroller(flag(d, "hasHorizontalScroller"));
        if (has(d, "autohidesScrollers")) sv->setAutohidesScrollers(flag(d, "autohidesScrollers"));
        if (has(d, "borderType")) sv->setBorderType(borderTypeOf(str(d, "borderType")));
        if (has(d, "drawsBackground")) sv->setDrawsBackground(flag(d, "drawsBackground"));
        if (has(d, "documentView")) {
            if (Ref<View> doc = makeView(get(d, "documentView"))) sv->setDocumentView(doc);
        }
    } else if (has(d, "subviews")) {
        addSubviews(*v, get(d, "subviews"));
    }
    if (has(d, "hidden")) v->setHidden(flag(d, "hidden"));
    return v;
}

// Runs the whole build and reports success. On failure nothing queued has been run, nothing woken
// and no window shown, so the caller can drop the half-filled file; the first message goes to
// error if that is not null.
bool InterfaceBuilder::build(const Value& description, const std::string& only, std::string* error) {
    if (!description.isDictionary() || !get(description, "objects").isArray()) {
        if (error) *error = "an interface file is a dictionary with an \"objects\" array";
        return false;
    }
    for (const auto& [outlet, target] : get(description, "ownerOutlets").asDictionary())
        file_.ownerOutlets_[outlet] = target.stringValue();
    if (has(description, "applicationDelegate")) {
        std::string name = str(description, "applicationDelegate");
        later([this, name] {
            if (Ref<Object> d = resolve(name)) Application::shared().setDelegate(d);
        });
    }
    // An empty only builds the whole list. Otherwise the name is compared with the top-level
    // objects alone, so a nested view cannot be picked out, and all entries sharing the name are
    // built.
    bool found = only.empty();
    for (const Value& d : get(description, "objects").asArray()) {
        if (!only.empty() && str(d, "name") != only) continue;
        found = true;
        if (Ref<Object> o = makeObject(d)) file_.topLevel_.push_back(o);
        if (!error_.empty()) break;
    }
    if (!found) fail("no object named \"" + only + "\"");
    if (!error_.empty()) {
        if (error) *error = error_;
        return false;
    }
    // The order matters: links are made first so that waking code finds its targets and delegates
    // set. Views then get awakeFromNib, remembered objects awakeFromInterface, the owner after
    // them, and windows are shown last, fully prepared.
    for (auto& connect : connections_) connect();
    for (auto& v : views_) v->awakeFromNib();
    for (auto& o : made_)
        if (auto* a = dynamic_cast<InterfaceAwaking*>(o.get())) a->awakeFromInterface(file_);
    // The cast of a null owner gives null, so loading without an owner simply skips this step.
    if (auto* a = dynamic_cast<InterfaceAwaking*>(owner_.get())) a->awakeFromInterface(file_);
    for (auto& w : visible_) w->makeKeyAndOrderFront();
    return true;
}

// The owner may be null. The file refers to it weakly, while the builder holds a strong reference
// for the length of the build, so afterwards the caller must keep the owner alive for Owner
// lookups to succeed.
Ref<InterfaceFile> InterfaceFile::loadDescription(const Value& description, const Ref<Object>& owner,
                                                  std::string* error, const std::string& only) {
    auto file = make<InterfaceFile>();
    file->owner_ = owner;
    InterfaceBuilder builder(*file, owner);
    if (!builder.build(description, only, error)) return nullptr;
    return file;
}

// Puts the path into either kind of message, reading or building, so whoever reads error can tell
// which file failed. A null error is allowed.
Ref<InterfaceFile> InterfaceFile::loadFile(const std::string& path, const Ref<Object>& owner, std::string* error,
                                           const std::string& only) {
    std::string readError;
    auto value = PropertyList::read(path, &readError);
    if (!value) {
        if (error) *error = "cannot read " + path + ": " + readError;
        return nullptr;
    }
    std::string buildError;
    auto file = loadDescription(*value, owner, &buildError, only);
    if (!file && error) *error = path + ": " + buildError;
    return file;
}

Ref<InterfaceFile> InterfaceFile::load(const std::string& name, const Ref<Object>& owner, std::string* error,
                                       const std::string& only) {
    std::string path = mainBundle().pathForResource(name, "interface");
    if (path.empty()) {
        if (error) *error = "no interface file \"" + name + "\"";
        return nullptr;
    }
    return loadFile(path, owner, error, only);
}

Ref<Object> InterfaceFile::object(const std::string& name) const {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second;
}

// Turns an outlet name into an object through the recorded links. A null of, or the owner itself,
// uses the owner's links; another object uses those from its own description. With no link
// recorded the outlet name is tried as an object name, so "okButton" finds the object named
// okButton without an entry. The result is null if that fails too.
Ref<Object> InterfaceFile::outlet(const std::string& outletName, const Object* of) const {
    std::string target = outletName;
    if (!of || of == owner_.lock().get()) {
        auto it = ownerOutlets_.find(outletName);
        if (it != ownerOutlets_.end()) target = it->second;
    } else {
        auto m = outlets_.find(of);
        if (m != outlets_.end()) {
            auto it = m->second.find(outletName);
            if (it != m->second.end()) target = it->second;
        }
    }
    if (target == "Owner") return owner_.lock();
    return object(target);
}

}   // namespace platform::ui
