/*
 * Answers without any table: there is no extension list, and no extension counts as known.
 */
#include "foundation/TYTypeTable.h"

std::optional<StringArray> knownFileExtensions() { return std::nullopt; }

bool isFileExtensionKnown(const std::string& /*extension*/) { return false; }
