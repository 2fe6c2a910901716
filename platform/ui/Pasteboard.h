// Pasteboards: the general one (the clipboard) and named ones, such as the
// one a drag carries. A pasteboard holds several types at once, each with
// its data: a property list, a text or bytes.
//
// The general pasteboard is the system clipboard: what is put on it with
// the typed calls is offered to other programs too (texts as text, file
// names as file URLs). Other named pasteboards live in the program.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// Pasteboard names.
inline constexpr const char* GeneralPboard = "general";
inline constexpr const char* DragPboard = "drag";

// Pasteboard types.
// Text.
inline constexpr const char* StringPboardType = "text/plain";
// File names: a property list, an array of full paths (a single string is
// taken as an array of one). Between the program's own views the paths go
// as they are, whatever site they belong to; other programs never see this
// type (they get FileURLPboardType). A drag from another program has it
// when it carries local file URLs (their paths).
inline constexpr const char* FilenamesPboardType = "application/x-ty-file-paths";
// Local files as file URLs for other programs: a property list, an array
// of full paths of local files. Declare it only for files of this machine:
// a path of a remote site would pass for a local file.
inline constexpr const char* FileURLPboardType = "text/uri-list";
// An address, written as text; other programs see it as a link
// (text/x-moz-url).
inline constexpr const char* URLPboardType = "application/x-ty-url";
// A drag only: the name under which another program may ask the program
// to save the dragged item in a folder of its choice (a text). See
// dragDropFolder() in Drag.h.
inline constexpr const char* DirectSavePboardType = "application/x-ty-direct-save";

class Pasteboard {
public:
    // The clipboard.
    static Pasteboard& general();
    // The pasteboard of the name (made on first use; GeneralPboard is general()).
    static Pasteboard& withName(const std::string& name);

    const std::string& name() const { return name_; }

    // --- typed contents -----------------------------------------------
    // Replaces the contents by these types without data; the owner is
    // remembered (not retained). Answers the new change count.
    int declareTypes(const std::vector<std::string>& types, const Ref<Object>& owner = nullptr);
    // Adds types (without data) to the contents; answers the change count.
    int addTypes(const std::vector<std::string>& types, const Ref<Object>& owner = nullptr);
    // The types held, in the order declared.
    std::vector<std::string> types() const;
    // The first of `types` that is held ("" when none).
    std::string availableTypeFromArray(const std::vector<std::string>& types) const;
    // Counts the replacements of the contents (declareTypes, clearContents,
    // the untyped setters below).
    int changeCount() const { return changeCount_; }
    Ref<Object> owner() const { return owner_.lock(); }

    // Data for a declared type; false when the type was not declared.
    bool setPropertyList(const Value& plist, const std::string& type);
    bool setString(const std::string& text, const std::string& type);
    bool setData(const Data& data, const std::string& type);
    // The data of the type (a property list read back from a text or data
    // when set so); null / nothing when the type has none.
    Value propertyListForType(const std::string& type) const;
    std::optional<std::string> stringForType(const std::string& type) const;
    std::optional<Data> dataForType(const std::string& type) const;

    void clearContents();

    // --- plain text and file lists (general pasteboard) ------------------
    // Replaces the contents with the text.
    void setString(const std::string& text);
    bool hasString() const;
    std::string string() const;   // "" when there is none
    // Replaces the contents with the paths (as file URLs, and as text one
    // path a line for programs that read only text).
    void setFileList(const std::vector<std::string>& paths);
    bool hasFileList() const;
    std::vector<std::string> fileList() const;

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;
    explicit Pasteboard(std::string name);

    // For the layer: the typed contents as they are held.
    struct Item {
        std::string type;
        Value value;   // null until set
    };
    const std::vector<Item>& items() const { return items_; }
    // Replaces the contents (a drag from another program arriving).
    void replaceItems(std::vector<Item> items);

private:
    bool isClipboard() const;
    // Puts the typed contents on the system clipboard.
    void publish();
    // Reads the typed contents from the system clipboard when another
    // program changed it.
    void refreshFromClipboard() const;
    Item* find(const std::string& type);
    const Item* find(const std::string& type) const;

    std::string name_;
    mutable std::vector<Item> items_;
    Weak<Object> owner_;
    int changeCount_ = 0;
    mutable const void* published_ = nullptr;   // the clipboard data last put there, compared only
};

}   // namespace platform::ui
