/*
 * Holds typed contents in an ordered item list and, for the pasteboard named general, mirrors that
 * list to the Qt clipboard. A writer declares types first and then sets data for them; both steps
 * publish the whole list again. The reading calls here refresh the list first, so contents copied
 * by another program replace it. Pasteboards under other names skip both the publishing and the
 * refresh and stay in memory.
 */
#include "platform/ui/Pasteboard.h"

#include "platform/ui/qt/DragSupport.h"
#include "platform/ui/qt/QtSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>

namespace platform::ui {

Pasteboard::Pasteboard(std::string name) : name_(std::move(name)) {}

Pasteboard& Pasteboard::general() { return withName(GeneralPboard); }

Pasteboard& Pasteboard::withName(const std::string& name) {
    // Pasteboards live as long as the program (main thread only).
    static std::map<std::string, std::unique_ptr<Pasteboard>> all;
    // operator[] makes an empty slot for a new name, filled just below. The map holds pointers and
    // drops none, so references handed out stay valid as it grows.
    auto& p = all[name];
    if (!p) p = std::make_unique<Pasteboard>(name);
    return *p;
}

bool Pasteboard::isClipboard() const { return name_ == GeneralPboard; }

// Searches the items as held, without a refresh. While declareTypes is adding types, a refresh
// could bring back another program's contents that it has just cleared.
Pasteboard::Item* Pasteboard::find(const std::string& type) {
    for (auto& i : items_)
        if (i.type == type) return &i;
    return nullptr;
}

const Pasteboard::Item* Pasteboard::find(const std::string& type) const {
    refreshFromClipboard();
    for (const auto& i : items_)
        if (i.type == type) return &i;
    return nullptr;
}

int Pasteboard::declareTypes(const std::vector<std::string>& types, const Ref<Object>& owner) {
    items_.clear();
    // A null owner here drops the earlier one, whereas addTypes keeps it.
    owner_ = owner;
    ++changeCount_;
    return addTypes(types, owner);
}

int Pasteboard::addTypes(const std::vector<std::string>& types, const Ref<Object>& owner) {
    if (owner) owner_ = owner;
    // A type already held is skipped and keeps its data and its place.
    for (const auto& t : types)
        if (!find(t)) items_.push_back({t, Value()});
    publish();
    return changeCount_;
}

std::vector<std::string> Pasteboard::types() const {
    refreshFromClipboard();
    std::vector<std::string> out;
    for (const auto& i : items_) out.push_back(i.type);
    return out;
}

std::string Pasteboard::availableTypeFromArray(const std::vector<std::string>& types) const {
    refreshFromClipboard();
    // The caller's order decides, not the order declared: asking for URL then text answers URL
    // even when text was declared first.
    for (const auto& t : types)
        if (find(t)) return t;
    return {};
}

bool Pasteboard::setPropertyList(const Value& plist, const std::string& type) {
    Item* i = find(type);
    if (!i) return false;
    i->value = plist;
    publish();
    return true;
}

bool Pasteboard::setString(const std::string& text, const std::string& type) {
    return setPropertyList(Value(text), type);
}

bool Pasteboard::setData(const Data& data, const std::string& type) { return setPropertyList(Value(data), type); }

Value Pasteboard::propertyListForType(const std::string& type) const {
    const Item* i = find(type);
    if (!i) return Value();
    // A lone path reads back as a list of one, so "/a" gives ["/a"] and fileList needs no case for
    // it.
    if (i->value.isString() && (type == FilenamesPboardType || type == FileURLPboardType))
        return Value(Array{i->value});
    return i->value;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    const Item* i = find(type);
    // A type declared but not yet set has a null value and counts as having no text.
    if (!i || i->value.isNull()) return std::nullopt;
    if (i->value.isString()) return i->value.asString();
    if (i->value.isData()) {
        const Data& d = i->value.dataValue();
        return std::string(d.begin(), d.end());
    }
    return std::nullopt;
}

std::optional<Data> Pasteboard::dataForType(const std::string& type) const {
    const Item* i = find(type);
    if (!i || i->value.isNull()) return std::nullopt;
    if (i->value.isData()) return i->value.dataValue();
    if (i->value.isString()) return Data(i->value.asString().begin(), i->value.asString().end());
    return std::nullopt;
}

// Nothing is published here, so the new items stay inside the program.
void Pasteboard::replaceItems(std::vector<Item> items) {
    items_ = std::move(items);
    owner_.reset();
    ++changeCount_;
}

void Pasteboard::publish() {
    if (!isClipboard()) return;
    detail::ensureApplication();
    QMimeData* data = detail::mimeDataForItems(items_, false);
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    published_ = data;
}

void Pasteboard::refreshFromClipboard() const {
    if (!isClipboard()) return;
    detail::ensureApplication();
    QClipboard* c = QApplication::clipboard();
    const QMimeData* d = c->mimeData();
    // Still the data put there: the items hold more than other programs see.
    if (published_ && d == published_) return;
    // Other data is there now. With published_ null, later reads rebuild the items each time until
    // the next publish.
    published_ = nullptr;
    items_ = d ? detail::itemsFromMimeData(*d) : std::vector<Item>();
}

void Pasteboard::clearContents() {
    items_.clear();
    owner_.reset();
    ++changeCount_;
    if (!isClipboard()) return;
    detail::ensureApplication();
    QApplication::clipboard()->clear();
    published_ = nullptr;
}

void Pasteboard::setString(const std::string& text) {
    declareTypes({StringPboardType});
    setString(text, StringPboardType);
}

bool Pasteboard::hasString() const { return stringForType(StringPboardType).has_value(); }

std::string Pasteboard::string() const { return stringForType(StringPboardType).value_or(std::string()); }

void Pasteboard::setFileList(const std::vector<std::string>& paths) {
    Array a;
    std::string text;
    for (const auto& p : paths) {
        a.push_back(Value(p));
        if (!text.empty()) text += '\n';
        text += p;
    }
    // Declaring comes first because setPropertyList refuses undeclared types. For /a and /b the
    // text becomes the two paths with one newline between them.
    declareTypes({FilenamesPboardType, FileURLPboardType, StringPboardType});
    setPropertyList(Value(a), FilenamesPboardType);
    setPropertyList(Value(a), FileURLPboardType);
    setString(text, StringPboardType);
}

bool Pasteboard::hasFileList() const {
    Value v = propertyListForType(FilenamesPboardType);
    return v.isArray() && !v.asArray().empty();
}

std::vector<std::string> Pasteboard::fileList() const {
    std::vector<std::string> out;
    Value v = propertyListForType(FilenamesPboardType);
    for (const Value& p : v.asArray())
        if (p.isString()) out.push_back(p.asString());
    return out;
}

}   // namespace platform::ui
