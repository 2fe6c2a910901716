// Localized texts of the program's string table, by key.
#pragma once

namespace brimfile {

// The text of the key in the main bundle's string table (the key itself when
// the table has none), at most 255 UTF-16 units and 511 bytes of UTF-8, in one of five static
// 512-byte slots of the calling thread, used in turn: it stays valid through
// the thread's next four calls. A caller that keeps it longer, or hands it to
// another thread, copies it.
const char* TextFromResource(const char* key);

}   // namespace brimfile
