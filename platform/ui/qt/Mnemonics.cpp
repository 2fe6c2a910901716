/*
 * Hands out the Alt+letter keys of a window. assignMnemonics drops the shortcuts and marks of its
 * last run, walks the shown views, gathers titled buttons and the labels that have a field beside
 * them, sorts these by screen position and lets each pick a letter from what the menu bar and the
 * earlier ones left. A picked letter goes into the view's cell as an index for drawing and into a
 * QShortcut on the window's widget. When the key is pressed, activate reaches the views through
 * weak references, so views that have gone since do no harm.
 */
#include "platform/ui/qt/Mnemonics.h"

#include "platform/ui/Button.h"
#include "platform/ui/ButtonCell.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/QtSupport.h"
#include "platform/ui/qt/ViewWidget.h"
#include "platform/ui/qt/WindowWidget.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui::detail {

namespace {

// The object name by which the next run of assignMnemonics finds its own shortcuts and leaves
// others on the widget alone.
const char* const kShortcutName = "ty-mnemonic";

// A view that takes a letter: what it shows and what the letter does.
struct Holder {
    View* view;     // the button, or the label
    View* target;   // the field a label leads to (nullptr for a button)
    QString title;
    QPoint place;   // its top-left corner in the window
};

Cell* cellOf(View& v) {
    auto* c = dynamic_cast<Control*>(&v);
    return c ? c->cell().get() : nullptr;
}

// A pop-up button is ruled out because isField counts it as a field: its letter comes from the
// label in front of it.
bool isButtonWithTitle(View& v) {
    auto* b = dynamic_cast<Button*>(&v);
    if (!b || dynamic_cast<PopUpButton*>(&v)) return false;
    Ref<ButtonCell> cell = b->buttonCell();
    if (!cell || cell->isTransparent() || cell->bezelStyle() == BezelStyle::Disclosure) return false;
    if (cell->imagePosition() == ImagePosition::ImageOnly) return false;
    return !b->title().empty();
}

// A label: text that is not edited, ends in a colon and stands in front of
// a field.
bool isLabel(View& v) {
    auto* f = dynamic_cast<TextField*>(&v);
    if (!f || f->isEditable() || f->isBezeled()) return false;
    std::string s = f->stringValue();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Trailing spaces are gone by now, so "Host: " passes, while a lone ":" has no letter to offer
    // and does not.
    return s.size() > 1 && s.back() == ':';
}

bool isField(View& v) {
    if (auto* f = dynamic_cast<TextField*>(&v)) return f->isEditable();
    if (dynamic_cast<PopUpButton*>(&v)) return true;
    return false;
}

// A hidden view ends the descent, so nothing below it is collected even if it is not hidden
// itself.
void collect(View& v, std::vector<View*>& out) {
    if (v.isHidden()) return;
    out.push_back(&v);
    for (const auto& s : v.subviews()) collect(*s, out);
}

// The letters the window's menu bar takes (its titles' marked letters).
QString menuBarLetters(QWidget* windowWidget) {
    QString taken;
    auto* ww = dynamic_cast<WindowWidget*>(windowWidget);
    QMenuBar* bar = ww ? ww->menuBar() : nullptr;
    if (!bar) return taken;
    for (QAction* a : bar->actions()) {
        const QString t = a->text();
        for (qsizetype i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != QLatin1Char('&')) continue;
            // "&&" is a literal ampersand and both characters are stepped over: "Save && &Exit"
            // takes 'e'.
            if (t[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            taken += t[i + 1].toLower();
            break;
        }
    }
    return taken;
}

// Only ASCII letters and digits pass, because assignMnemonics computes the key code from the
// distance to 'A' or '0'.
bool usable(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

// The place of the letter the title takes: the first free initial of a
// word, else its first free letter; -1 when every one is taken.
int chooseLetter(const QString& title, QString& taken) {
    auto take = [&](qsizetype i) {
        taken += title[i].toLower();
        return int(i);
    };
    // With "s" taken, "Save As" skips its S and takes the A at index 5; a later "Save" then finds
    // no free initial and gets the v at index 2 from the second loop.
    for (qsizetype i = 0; i < title.size(); ++i) {
        const bool initial = i == 0 || !title[i - 1].isLetterOrNumber();
        if (initial && usable(title[i]) && !taken.contains(title[i].toLower())) return take(i);
    }
    for (qsizetype i = 0; i < title.size(); ++i)
        if (usable(title[i]) && !taken.contains(title[i].toLower())) return take(i);
    return -1;
}

void activate(const Weak<View>& weakView, const Weak<View>& weakTarget) {
    Ref<View> view = weakView.lock();
    if (!view || !view->window() || view->isHiddenOrHasHiddenAncestor()) return;
    Window* window = view->window();
    // Holds the window until the end, since the click's action may close it while this function
    // still runs.
    Ref<Window> keep = window->selfAs<Window>();
    if (Ref<View> target = weakTarget.lock()) {
        if (target->isHiddenOrHasHiddenAncestor()) return;
        if (auto* c = dynamic_cast<Control*>(target.get()); c && !c->isEnabled()) return;
        window->makeFirstResponder(target.get());
        if (auto* f = dynamic_cast<TextField*>(target.get())) f->selectText();
        return;
    }
    auto* b = dynamic_cast<Button*>(view.get());
    if (!b || !b->isEnabled()) return;
    Ref<ButtonCell> cell = b->buttonCell();
    const ButtonType type = cell ? cell->buttonType() : ButtonType::MomentaryPushIn;
    // A check box or a radio button takes the keyboard as it turns.
    if (type == ButtonType::Switch || type == ButtonType::Radio) window->makeFirstResponder(b);
    b->performClick();
}

}   // namespace

// Both marks can meet at one place: "R&D" with index 2 becomes "R&&&D", a literal ampersand
// followed by the marked D.
QString withMnemonicMark(const QString& title, int index) {
    QString out;
    out.reserve(title.size() + 2);
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (i == index) out += QLatin1Char('&');
        if (title[i] == QLatin1Char('&')) out += QLatin1Char('&');
        out += title[i];
    }
    return out;
}

void assignMnemonics(Window& window, QWidget* windowWidget) {
    // The old shortcuts must go before new ones are made: Qt treats two shortcuts with the same
    // key in one window as ambiguous and activates neither.
    for (QShortcut* old :
         windowWidget->findChildren<QShortcut*>(QString::fromLatin1(kShortcutName), Qt::FindDirectChildrenOnly))
        delete old;
    Ref<View> content = window.contentView();
    if (!content) return;
    std::vector<View*> views;
    collect(*content, views);
    for (View* v : views)
        if (Cell* c = cellOf(*v); c && c->mnemonicIndex() >= 0) {
            c->setMnemonicIndex(-1);
            v->setNeedsDisplay();
        }

    // Window coordinates, so that views with different parents can be compared with each other.
    auto place = [&](View* v) { return ViewAccess::widgetOf(*v)->mapTo(windowWidget, QPoint(0, 0)); };
    std::vector<Holder> holders;
    for (View* v : views) {
        if (isButtonWithTitle(*v)) {
            holders.push_back({v, nullptr, qs(static_cast<Button*>(v)->title()), place(v)});
        } else if (isLabel(*v)) {
            // Its field: the nearest one to its right on its line.
            const QPoint at = place(v);
            // The label's middle must fall within the field's height, give or take 4 pixels: a
            // label at y 10 of height 20 has its middle at 20 and matches a field at y 8 of height
            // 24, which accepts 4 to 36.
            const int middle = at.y() + ViewAccess::widgetOf(*v)->height() / 2;
            View* best = nullptr;
            int bestDistance = 0;
            for (View* f : views) {
                if (!isField(*f)) continue;
                const QPoint fp = place(f);
                const int fh = ViewAccess::widgetOf(*f)->height();
                if (fp.x() < at.x() || middle < fp.y() - 4 || middle > fp.y() + fh + 4) continue;
                const int distance = fp.x() - at.x();
                if (!best || distance < bestDistance) best = f, bestDistance = distance;
            }
            if (best) holders.push_back({v, best, qs(static_cast<TextField*>(v)->stringValue()), at});
        }
    }
    // Screen order, top to bottom, then left to right: the upper ones
    // choose first.
    std::stable_sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) {
        return std::pair(a.place.y(), a.place.x()) < std::pair(b.place.y(), b.place.x());
    });
    // Starting with the menu bar's letters keeps its Alt keys working; chooseLetter adds each
    // letter it gives.
    QString taken = menuBarLetters(windowWidget);
    for (const Holder& h : holders) {
        const int index = chooseLetter(h.title, taken);
        if (index < 0) continue;
        cellOf(*h.view)->setMnemonicIndex(index);
        h.view->setNeedsDisplay();
        const QChar letter = h.title[index].toUpper();
        // Qt numbers its letter and digit keys in sequence, so 'S' is Key_A + 18.
        const int key = letter.isDigit() ? Qt::Key_0 + (letter.unicode() - '0') : Qt::Key_A + (letter.unicode() - 'A');
        auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key))), windowWidget);
        shortcut->setObjectName(QString::fromLatin1(kShortcutName));
        shortcut->setContext(Qt::WindowShortcut);
        Weak<View> weakView = h.view->selfAs<View>();
        Weak<View> weakTarget = h.target ? h.target->selfAs<View>() : Ref<View>();
        QObject::connect(shortcut, &QShortcut::activated, windowWidget,
                         [weakView, weakTarget] { activate(weakView, weakTarget); });
    }
}

}   // namespace platform::ui::detail
