/*
 * Holds a document's name, path, tag and times, and carries the times and the window frame between
 * memory and a property-list dictionary. Opening sets the path first, because dictionaryPath() is
 * derived from it, then reads the dictionary and hands it to readFromDict; saving also sets the
 * path first, lets saveToDict fill a fresh dictionary and writes that through writeReplacing.
 * Window work goes through windowSide_, which may be null, so code that uses it checks it or
 * window() beforehand.
 */
#include "tessaray/framework/ZNDocumentClass.h"

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/foundation/TYThreadChecks.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessInfo.h"
#include "platform/core/PropertyList.h"

namespace tessaray {

using namespace platform;

namespace {

const char* const kWindowFrame = "ZNDCWindowFrame";
const char* const kScreenNumber = "ZNDCScreenNumber";
const char* const kCreateTime = "ZNDCCreateTime";
const char* const kLastModifyTime = "ZNDCLastModifyTime";
// Whole seconds with a numeric zone offset; fractions of a second do not survive a save and a
// load.
const char* const kDateForm = "%Y-%m-%d %H:%M:%S %z";

// Writes the dictionary to the path so that nothing there is lost before the
// new file is safely on disk: a folder at the path is replaced only after the
// file was written next to it.
bool writeReplacing(const Value& dict, const std::string& path) {
    const auto attributes = FileManager::attributes(path, false);
    const bool folder = attributes && attributes->isDirectory();
    // Only a folder needs the detour below; a plain file or an unused path goes straight to the
    // property-list writer.
    if (!folder) return PropertyList::write(dict, path);
    std::string dir = stringByDeletingLastPathComponent(path);
    // A bare file name has no folder part, and without this the temporary path would begin at the
    // root directory.
    if (dir.empty()) dir = ".";
    // For "/docs/a.site" in process 412 this is "/docs/.a.site.saving-412": a neighbour of the
    // target, with the process id keeping two running copies apart.
    std::string temp = dir + "/." + lastPathComponent(path) + ".saving-" + std::to_string(currentProcessId());
    if (!PropertyList::write(dict, temp)) {
        // A failed write may leave part of a file behind; the folder at the path has not been
        // touched yet.
        FileManager::remove(temp);
        return false;
    }
    if (!FileManager::remove(path) || !FileManager::move(temp, path)) {
        FileManager::remove(temp);
        return false;
    }
    return true;
}

}   // namespace

ZNDocumentClass::ZNDocumentClass() = default;

// The document's window goes with its window side.
ZNDocumentClass::~ZNDocumentClass() = default;

bool ZNDocumentClass::init() {
    assertMainThread("ZNDocumentClass::init");
    std::string nib = nibName();
    if (!nib.empty()) {
        // This text is logged when no implementation could be made; loadInterface puts its own
        // reason in its place when it fails. Either way init still answers true, so a document can
        // exist without a window.
        std::string error = "no window side is registered for " + nib;
        windowSide_ = ClassRegistry::shared().makeAs<ZNDocumentWindowBase>(ZNDocumentWindowBase::kImplementationClass);
        if (!windowSide_ || !windowSide_->loadInterface(nib, *this, &error)) log(0, className(), "init", error);
    }
    createTime_ = CalendarDate::now();
    lastModifyTime_ = createTime_;
    return true;
}

Ref<ui::Window> ZNDocumentClass::window() const { return windowSide_ ? windowSide_->window() : nullptr; }

void ZNDocumentClass::setDocumentPath(const std::string& path) {
    documentPath_ = path;
    documentName_ = lastPathComponent(path);
    if (window()) setWindowTitle();
}

void ZNDocumentClass::getInspectorData(std::string* name, std::string* path, int* tag,
                                       std::optional<CalendarDate>* created,
                                       std::optional<CalendarDate>* modified) const {
    if (name) *name = documentName_;
    if (path) *path = documentPath_;
    if (tag) *tag = tag_;
    if (created) *created = createTime_;
    if (modified) *modified = lastModifyTime_;
}

bool ZNDocumentClass::openDocumentFile(const std::string& path) {
    setDocumentPath(path);
    // A read that gives nothing, or something other than a dictionary, becomes an empty
    // dictionary. readFromDict then still runs: it keeps the creation time already set and moves
    // the modification time to now.
    std::optional<Value> dict = PropertyList::read(dictionaryPath());
    readFromDict(dict && dict->isDictionary() ? *dict : Value::dictionary());
    setWindowTitle();
    return true;
}

bool ZNDocumentClass::readFromDict(const Value& dict) {
    // The value of kScreenNumber is not used; its mere presence decides whether the window redraws
    // after the frame is set.
    if (dict.contains(kWindowFrame) && window())
        windowSide_->setFrameText(dict[kWindowFrame].stringValue(), dict.contains(kScreenNumber));
    // Text that does not parse clears the time, and saveToDict then leaves the key out.
    if (dict.contains(kCreateTime)) setCreateTime(dateFromText(dict[kCreateTime].stringValue()));
    if (dict.contains(kLastModifyTime))
        setLastModifyTime(dateFromText(dict[kLastModifyTime].stringValue()));
    else
        modifiedSelf();
    return true;
}

void ZNDocumentClass::saveToDict(Value& dict) {
    // Without a window side the key is still written, as zeros in the same four-number form that
    // frameText() gives.
    dict.set(kWindowFrame, windowSide_ ? windowSide_->frameText() : std::string("0. 0. 0. 0."));
    if (createTime_) dict.set(kCreateTime, dateText(*createTime_));
    if (lastModifyTime_) dict.set(kLastModifyTime, dateText(*lastModifyTime_));
}

void ZNDocumentClass::saveDocument() { saveDocumentTo(documentPath_); }

void ZNDocumentClass::saveDocumentAs(const std::string& path) {
    // Whatever is at the path is replaced only once the new file is written
    // (saveDocumentTo), so a failed save loses nothing.
    saveDocumentTo(path);
    setWindowTitle();
}

void ZNDocumentClass::saveDocumentTo(const std::string& path) {
    assertMainThread("ZNDocumentClass::saveDocumentTo");
    Value dict = Value::dictionary();
    // Must come before the two calls below: dictionaryPath() answers documentPath_ here, and
    // overrides of saveToDict see the new name and path.
    setDocumentPath(path);
    saveToDict(dict);
    if (!writeReplacing(dict, dictionaryPath())) log(3, className(), "saveDocumentTo:", "could not write " + path);
    isSaved_ = true;
}

void ZNDocumentClass::setWindowTitle(const std::string& title) {
    if (!window()) return;
    windowSide_->setTitle(title.empty() ? documentPath_ : title);
}

void ZNDocumentClass::modifiedSelf(const Ref<Object>&) { lastModifyTime_ = CalendarDate::now(); }

std::string ZNDocumentClass::dateText(const CalendarDate& date) { return date.format(kDateForm); }

std::optional<CalendarDate> ZNDocumentClass::dateFromText(const std::string& text) {
    return CalendarDate::parse(text, kDateForm);
}

}   // namespace tessaray
