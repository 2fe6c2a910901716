// The bookmarks of two other FTP programs, read for the import into the
// site list: the records, their list and the two file readers. The readers
// take the whole file and hand its bytes to the plain parsing functions of
// BookmarkImportParsers.h; Fetch's passwords come from the password store.
#pragma once

#include "brimfile/ui/Shortcut.h"

#include "brimfile/engine/MacFSTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace brimfile {

enum EParser : int {
    kParserFetch = 0,      // Fetch shortcuts
    kParserTransmit = 1,   // Transmit favorites
};

// The records, linked from the last one read to the first; the list owns
// them.
class ListOfShortcuts {
public:
    ListOfShortcuts() = default;
    ~ListOfShortcuts();
    ListOfShortcuts(const ListOfShortcuts&) = delete;
    ListOfShortcuts& operator=(const ListOfShortcuts&) = delete;

    // Puts the record in front of the others (owned from now on).
    void Push(Shortcut* record);
    void Reset() { fNext = fHead; }
    bool HasNext() const { return fNext != nullptr; }
    Shortcut* Next();
    std::size_t Count() const;

private:
    Shortcut* fHead = nullptr;
    Shortcut* fNext = nullptr;
};

class CParser {
public:
    // Files larger than this are not read.
    static constexpr std::size_t kMaxFileSize = 16u << 20;

    CParser() = default;
    virtual ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    // 1 when the file (a regular file) was opened for reading, -1 when not.
    virtual int openFile(const FSSpec& file);
    // Reads the whole file, closes it and keeps a new list of its records.
    virtual bool parseFile() = 0;
    ListOfShortcuts* getListOfShortcuts() const { return fList.get(); }
    // Hands the list over (the parser keeps none).
    std::unique_ptr<ListOfShortcuts> takeListOfShortcuts() { return std::move(fList); }

protected:
    // The bytes of the open file (at most kMaxFileSize); closes it.
    bool ReadAll(std::string& bytes);

    int fRefNum = -1;
    std::unique_ptr<ListOfShortcuts> fList;
};

class FetchParser : public CParser {
public:
    static constexpr std::size_t kMaxPassword = 400;
    bool parseFile() override;
    // The password of the store for the host as server and the user as
    // account (an empty user: any account), the port (0: any), protocol
    // "ftp ", any authentication type; at most 400 bytes; "" when none.
    static std::string getPasswordFromKeychain(const std::string& host, const std::string& user, std::int32_t port);
};

class TransmitParser : public CParser {
public:
    bool parseFile() override;
};

}   // namespace brimfile
