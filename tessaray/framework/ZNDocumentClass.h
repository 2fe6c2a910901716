// The base of every document: a window from an interface file, a name and
// a path, a tag unique within the run, creation and modification times,
// and the framework document file (a property-list dictionary with the
// window frame and the two times).
//
// Documents are made in two steps: the object, then init(), which has the
// document's window side (ZNDocumentWindowBase) load the interface file
// named by nibName(); that side owns the window and is its delegate. A
// document without an interface file has no window side. Main thread only.
#pragma once

#include "tessaray/framework/ZNDocumentWindowBase.h"
#include "platform/core/CalendarDate.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace tessaray {

class ZNDocumentClass : public platform::Object {
public:
    ZNDocumentClass();
    ~ZNDocumentClass() override;

    // A new, initialised document of the class T.
    template <class T = ZNDocumentClass> static platform::Ref<T> newDocument() {
        auto doc = platform::make<T>();
        return doc->init() ? doc : nullptr;
    }

    // The interface file to load; an empty name loads none.
    virtual std::string nibName() const { return "Document"; }
    // Loads the interface file (through a new window side) and sets both
    // times to now. False when the document cannot be made.
    virtual bool init();
    // Called once the interface file is loaded and connected.
    virtual void awakeFromNib() {}

    // The window (null without an interface file) and the side that owns it.
    platform::Ref<platform::ui::Window> window() const;
    const std::shared_ptr<ZNDocumentWindowBase>& windowSide() const { return windowSide_; }

    void setCreateTime(const std::optional<platform::CalendarDate>& date) { createTime_ = date; }
    const std::optional<platform::CalendarDate>& createTime() const { return createTime_; }
    void setLastModifyTime(const std::optional<platform::CalendarDate>& date) { lastModifyTime_ = date; }
    const std::optional<platform::CalendarDate>& lastModifyTime() const { return lastModifyTime_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    const std::string& documentName() const { return documentName_; }
    const std::string& documentPath() const { return documentPath_; }
    virtual void setDocumentName(const std::string& name) { documentName_ = name; }
    // Also sets the name to the last component and retitles the window.
    virtual void setDocumentPath(const std::string& path);
    // Copies the fields into the places given (null places are skipped).
    void getInspectorData(std::string* name, std::string* path, int* tag,
                          std::optional<platform::CalendarDate>* created,
                          std::optional<platform::CalendarDate>* modified) const;

    // Reads the document file at the path; always answers true.
    virtual bool openDocumentFile(const std::string& path);
    virtual bool readFromDict(const platform::Value& dict);
    virtual void saveToDict(platform::Value& dict);
    virtual void saveDocument();
    virtual void saveDocumentAs(const std::string& path);
    // The path of the property-list file; the document path here.
    virtual std::string dictionaryPath() const { return documentPath_; }
    virtual void saveDocumentTo(const std::string& path);
    // The window's title as a represented file; empty means the document path.
    virtual void setWindowTitle(const std::string& title = std::string());
    void modifiedSelf(const platform::Ref<platform::Object>& sender = nullptr);
    bool isSaved() const { return isSaved_; }

    // The calendar date's standard text form and back.
    static std::string dateText(const platform::CalendarDate& date);
    static std::optional<platform::CalendarDate> dateFromText(const std::string& text);

protected:
    std::shared_ptr<ZNDocumentWindowBase> windowSide_;
    std::string documentName_;
    std::string documentPath_;
    int tag_ = 0;
    std::optional<platform::CalendarDate> createTime_;
    std::optional<platform::CalendarDate> lastModifyTime_;
    bool isSaved_ = false;
};

}   // namespace tessaray
