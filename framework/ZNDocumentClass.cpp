/*
 * Keeps a document's path, dates and window together and carries them to and from a property list.
 * Opening and saving both set the path first, then exchange a dictionary with the file at
 * dictionaryPath(); readFromDict and saveToDict use the same keys and text forms, so a change to
 * one needs the other. A document may have no window, so window_ is tested before use. Window
 * events pass the document to the shared ZNAppController, which tracks the current one and is
 * handed a closing one to free.
 */
#include "framework/ZNDocumentClass.h"

#include "foundation/NSStringAdditions.h"
#include "foundation/TYThreadChecks.h"
#include "framework/ZNAppController.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/ProcessInfo.h"
#include "platform/core/PropertyList.h"
#include "platform/ui/Alert.h"

#include <cstdio>

namespace tessaray {

using namespace platform;
using namespace platform::ui;

namespace {

const char* const kWindowFrame = "ZNDCWindowFrame";
const char* const kScreenNumber = "ZNDCScreenNumber";
const char* const kCreateTime = "ZNDCCreateTime";
const char* const kLastModifyTime = "ZNDCLastModifyTime";
// Used for both writing and parsing, so the two must stay in step; fractions of a second are not
// kept.
const char* const kDateForm = "%Y-%m-%d %H:%M:%S %z";

std::string L(const std::string& text) { return mainBundle().localizedString(text); }

// Writes the dictionary to the path so that nothing there is lost before the
// new file is safely on disk: a folder at the path is replaced only after the
// file was written next to it.
bool writeReplacing(const Value& dict, const std::string& path) {
    // Without attributes the path counts as no folder, and the dictionary is written straight to
    // it.
    const auto attributes = FileManager::attributes(path, false);
    const bool folder = attributes && attributes->isDirectory();
    if (!folder) return PropertyList::write(dict, path);
    std::string dir = stringByDeletingLastPathComponent(path);
    // A bare file name has no folder part; without "." the temporary name would begin with "/" and
    // land in the root folder.
    if (dir.empty()) dir = ".";
    // For "/a/Doc" and process 42 this gives "/a/.Doc.saving-42": beside the target, and distinct
    // between running processes.
    std::string temp = dir + "/." + lastPathComponent(path) + ".saving-" + std::to_string(currentProcessId());
    if (!PropertyList::write(dict, temp)) {
        FileManager::remove(temp);
        return false;
    }
    if (!FileManager::remove(path) || !FileManager::move(temp, path)) {
        FileManager::remove(temp);
        return false;
    }
    return true;
}

} // namespace

ZNDocumentClass::ZNDocumentClass() = default;

ZNDocumentClass::~ZNDocumentClass() {
    // The document's window goes with it.
    if (window_ && window_->isVisible()) window_->orderOut();
}

// A failed interface load is only logged and init still returns true, so callers can't take a
// window for granted. Both times come from one reading of the clock and start equal.
bool ZNDocumentClass::init() {
    assertMainThread("ZNDocumentClass::init");
    ZNAppController::registerFrameworkClasses();
    std::string nib = nibName();
    if (!nib.empty()) {
        std::string error;
        interface_ = InterfaceFile::load(nib, self(), &error);
        if (!interface_) log(0, className(), "init", error);
    }
    createTime_ = CalendarDate::now();
    lastModifyTime_ = createTime_;
    return true;
}

// Without a "window" outlet the present window_ stays; awakeFromNib runs after the assignment, so
// it can already use the window.
void ZNDocumentClass::awakeFromInterface(InterfaceFile& file) {
    if (auto w = file.outlet<Window>("window")) window_ = w;
    awakeFromNib();
}

void ZNDocumentClass::setWindowFrame(const Rect& frame) {
    if (window_) window_->setFrame(frame, true);
}

void ZNDocumentClass::setDocumentPath(const std::string& path) {
    documentPath_ = path;
    documentName_ = lastPathComponent(path);
    if (window_) setWindowTitle();
}

// Each pointer may be null, which skips that value.
void ZNDocumentClass::getInspectorData(std::string* name, std::string* path, int* tag,
                                       std::optional<CalendarDate>* created,
                                       std::optional<CalendarDate>* modified) const {
    if (name) *name = documentName_;
    if (path) *path = documentPath_;
    if (tag) *tag = tag_;
    if (created) *created = createTime_;
    if (modified) *modified = lastModifyTime_;
}

// A file that can't be read, or holds something other than a dictionary, is treated as an empty
// dictionary, and the result is still true.
bool ZNDocumentClass::openDocumentFile(const std::string& path) {
    setDocumentPath(path);
    std::optional<Value> dict = PropertyList::read(dictionaryPath());
    readFromDict(dict && dict->isDictionary() ? *dict : Value::dictionary());
    setWindowTitle();
    return true;
}

// Missing keys leave the window frame and creation time as they were, but a missing modification
// time becomes the present moment through modifiedSelf. Of the screen number only its presence
// counts here, as the second argument of setFrame.
bool ZNDocumentClass::readFromDict(const Value& dict) {
    if (dict.contains(kWindowFrame) && window_)
        window_->setFrame(frameFromText(dict[kWindowFrame].stringValue()), dict.contains(kScreenNumber));
    if (dict.contains(kCreateTime)) setCreateTime(dateFromText(dict[kCreateTime].stringValue()));
    if (dict.contains(kLastModifyTime)) setLastModifyTime(dateFromText(dict[kLastModifyTime].stringValue()));
    else modifiedSelf();
    return true;
}

// Without a window a default Rect is stored, and an unset date gets no key. Saving does not
// advance the modification time.
void ZNDocumentClass::saveToDict(Value& dict) {
    dict.set(kWindowFrame, frameText(window_ ? window_->frame() : Rect()));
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
    // Has to come before dictionaryPath(), which is given no path of its own; the document keeps
    // this path afterwards.
    setDocumentPath(path);
    saveToDict(dict);
    if (!writeReplacing(dict, dictionaryPath())) log(3, className(), "saveDocumentTo:", "could not write " + path);
    isSaved_ = true;
}

// An empty title stands for the document's full path.
void ZNDocumentClass::setWindowTitle(const std::string& title) {
    if (!window_) return;
    window_->setTitleWithRepresentedFilename(title.empty() ? documentPath_ : title);
}

void ZNDocumentClass::modifiedSelf(const Ref<Object>&) { lastModifyTime_ = CalendarDate::now(); }

// Coordinates are cut to whole numbers: x 10.7, y 20, width 300 and height 200 become "10. 20.
// 300. 200.". The points do no harm on reading, as %f accepts "10." as 10.
std::string ZNDocumentClass::frameText(const Rect& f) {
    return format("%d. %d. %d. %d.", int(f.origin.x), int(f.origin.y), int(f.size.width), int(f.size.height));
}

Rect ZNDocumentClass::frameFromText(const std::string& text) {
    // sscanf leaves the numbers it doesn't reach untouched, so a short or empty text yields zeros
    // for the rest.
    float v[4] = {0, 0, 0, 0};
    std::sscanf(text.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    return Rect(v[0], v[1], v[2], v[3]);
}

std::string ZNDocumentClass::dateText(const CalendarDate& date) { return date.format(kDateForm); }

std::optional<CalendarDate> ZNDocumentClass::dateFromText(const std::string& text) {
    return CalendarDate::parse(text, kDateForm);
}

void ZNDocumentClass::windowDidBecomeKey(Window&) {
    if (auto* controller = ZNAppController::shared()) controller->setCurrentDoc(self());
    ZNAppController::queueUpdateWindows();
}

bool ZNDocumentClass::windowShouldClose(Window& window) {
    // Holds the document until the method returns, across the panel and the hand-over to the
    // controller.
    Ref<Object> keep = self();
    if (window.isDocumentEdited()) {
        int answer = Alert::runPanel(L("Close"), format(L("Save changes to %@"), documentName_), L("Save"),
                                     L("Discard"), L("Cancel"));
        // Cancel leaves before anything is queued, so document and window stay; Discard falls
        // through without saving.
        if (answer == Alert::OtherReturn) return false;
        if (answer == Alert::DefaultReturn) saveDocument();
    }
    // The document is queued rather than freed here, since its own method is still running and the
    // window is yet to close.
    if (auto* controller = ZNAppController::shared()) controller->queueFreeDoc(selfAs<ZNDocumentClass>());
    ZNAppController::queueUpdateWindows();
    return true;
}

void ZNDocumentClass::windowDidResize(Window&) { ZNAppController::queueUpdateWindows(); }

void ZNDocumentClass::windowDidUpdate(Window&) {}

} // namespace tessaray
