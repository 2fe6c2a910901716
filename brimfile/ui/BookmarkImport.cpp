/*
 * Turns a Fetch or Transmit bookmark file into a linked list of Shortcut records. A caller runs
 * openFile, then parseFile, which drains and closes the file through ReadAll, has a plain parsing
 * function split the bytes into records and pushes a Shortcut for each. The list is rewound before
 * parseFile returns, and since Push prepends, it runs from the file's last bookmark to its first.
 */
#include "brimfile/ui/BookmarkImport.h"

#include "brimfile/ui/BookmarkImportParsers.h"

#include "brimfile/engine/MacRoman.h"
#include "brimfile/engine/CMacFS.h"

#include "platform/core/TextEncoding.h"
#include "platform/workspace/PasswordStore.h"

#include <vector>

namespace brimfile {

// --- the list ----------------------------------------------------------------------------

ListOfShortcuts::~ListOfShortcuts() {
    while (fHead) {
        Shortcut* next = fHead->fNext;
        delete fHead;
        fHead = next;
    }
}

void ListOfShortcuts::Push(Shortcut* record) {
    if (!record) return;
    record->fNext = fHead;
    fHead = record;
    // The cursor moves as well, so a Push in the middle of an iteration restarts it at the new
    // record.
    fNext = fHead;
}

Shortcut* ListOfShortcuts::Next() {
    // The record returned still belongs to the list; at the end the cursor stays null and further
    // calls return null.
    Shortcut* r = fNext;
    if (r) fNext = r->fNext;
    return r;
}

std::size_t ListOfShortcuts::Count() const {
    std::size_t n = 0;
    for (Shortcut* r = fHead; r; r = r->fNext) ++n;
    return n;
}

// --- the readers -------------------------------------------------------------------------

CParser::~CParser() {
    if (fRefNum >= 0) CMacFS::CloseFile(fRefNum);
}

int CParser::openFile(const FSSpec& file) {
    if (fRefNum >= 0) CMacFS::CloseFile(fRefNum);
    fRefNum = CMacFS::OpenForReading(file);
    return fRefNum >= 0 ? 1 : -1;
}

bool CParser::ReadAll(std::string& bytes) {
    // ReadAll drops the file number when it finishes, so a second parse needs a new openFile.
    if (fRefNum < 0) return false;
    bytes.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        long n = CMacFS::FSRead(fRefNum, sizeof buffer, buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Tested before the append, so bytes never outgrows the limit: 16777216 bytes pass, one
        // more fails the read.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    CMacFS::CloseFile(fRefNum);
    fRefNum = -1;
    return ok;
}

namespace {

// A text of the other programs' files: UTF-8 as it is, anything else read
// as the Mac Roman those programs wrote.
YString FromBookmark(const std::string& bytes) {
    std::string text;
    // If the Mac Roman conversion fails, the bytes are used unchanged.
    if (!platform::TextEncoding::isValidUTF8(bytes) && MacRoman::ToUTF8(bytes, text)) return YString(text.c_str());
    return YString(bytes.c_str());
}

Shortcut* MakeShortcut(const BookmarkRecord& r, const std::string& password) {
    auto* s = new Shortcut;
    s->fName = FromBookmark(r.name);
    s->fUser = FromBookmark(r.user);
    s->fHost = FromBookmark(r.host);
    s->fPort = r.port;
    s->fPath = FromBookmark(r.path);
    s->fPass = FromBookmark(password);
    return s;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}   // namespace

std::string FetchParser::getPasswordFromKeychain(const std::string& host, const std::string& user, std::int32_t port) {
    platform::InternetPassword query;
    query.server = host;
    query.account = user;
    // A port outside 1 to 65535 becomes 0, which matches any port: 70000 searches like 0.
    query.port = port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
    query.protocol = platform::passwordCode("ftp ");
    std::string password;
    auto store = platform::PasswordStore::standard();
    if (!store || store->findAnyAccountOrPort(query, &password) != platform::PasswordStatus::Success) return {};
    if (password.size() > kMaxPassword) password.resize(kMaxPassword);
    // A NUL cuts the text, as the record's text would.
    return password.substr(0, password.find('\0'));
}

bool FetchParser::parseFile() {
    std::string bytes;
    if (!ReadAll(bytes)) return false;
    // Replaced only after a successful read, so a failed one leaves the earlier list in place.
    fList = std::make_unique<ListOfShortcuts>();
    for (const BookmarkRecord& r : ParseFetchShortcuts(Bytes(bytes), bytes.size()))
        fList->Push(MakeShortcut(r, getPasswordFromKeychain(r.host, r.user, r.port)));
    fList->Reset();
    return true;
}

bool TransmitParser::parseFile() {
    std::string bytes;
    if (!ReadAll(bytes)) return false;
    fList = std::make_unique<ListOfShortcuts>();
    // These records carry their password in the file and no port, so fPort is 0.
    for (const BookmarkRecord& r : ParseTransmitFavorites(Bytes(bytes), bytes.size()))
        fList->Push(MakeShortcut(r, r.pass));
    fList->Reset();
    return true;
}

}   // namespace brimfile
