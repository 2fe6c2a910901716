// Kinds of files from the shared MIME database (freedesktop shared-mime-info):
// the MIME type of a file and the readable description that file browsers
// show as its kind ("plain text document", "folder").
//
// The database is read from $XDG_DATA_HOME/mime and the mime folders of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) on first use and kept.
// Any thread may call these.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The MIME type of the file at path: folders and special files by their
// kind ("inode/directory", ...), a symbolic link by its target ("inode/symlink"
// when the target is missing), a regular file by the database's file-name
// patterns, else "application/x-zerosize" when empty, "text/plain" when its
// first bytes look like text and "application/octet-stream" otherwise.
// "" when nothing exists at path.
std::string mimeTypeForPath(const std::string& path);

// The MIME type that the database's file-name patterns give the name; ""
// when none matches.
std::string mimeTypeForFileName(const std::string& name);

// The description of a MIME type (or of one of its aliases) in the language
// ("de", "pt_BR"; "" means the one of LC_ALL, LC_MESSAGES or LANG), the
// untranslated one when the database has none in that language; "" for a
// type the database does not know.
std::string mimeTypeDescription(const std::string& type, const std::string& language = "");

// The type that an alias stands for (the type itself when it is none).
std::string canonicalMimeType(const std::string& type);

// The types a type is a kind of, nearest first ("application/x-csh" ->
// "application/x-shellscript", "application/x-executable", "text/plain"):
// the database's subclass lists followed through, and "text/plain" for any
// "text/" type.
std::vector<std::string> mimeTypeParents(const std::string& type);

// The extensions (without the dot, as the patterns give them) of the
// database's "*.ext" patterns for the type or one of its aliases, in the
// database's order, each once; patterns of any other form are left out.
std::vector<std::string> extensionsForMimeType(const std::string& type);

// The kind text of the file at path: the description of its MIME type.
std::string kindStringForPath(const std::string& path, const std::string& language = "");

}   // namespace platform
