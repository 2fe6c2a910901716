// What documents, and the model built on them, ask of the application's
// controller: the list of open documents, the current one, forgetting a
// closed one and opening a document file handed over. The framework's
// controller (ZNAppController, with windows) implements it; the model
// reaches the controller only through this base, so it needs no window
// system. Main thread only.
#pragma once

#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace tessaray {

class ZNDocumentClass;

class ZNDocumentControllerBase {
public:
    virtual ~ZNDocumentControllerBase() = default;

    // The open documents (the controller owns them).
    virtual const std::vector<platform::Ref<ZNDocumentClass>>& docArray() const = 0;
    // The current document (a document or a viewer's controller), or null.
    virtual platform::Ref<platform::Object> currentDoc() const = 0;
    // Drops the document from the list.
    virtual void freeDoc(const platform::Ref<ZNDocumentClass>& doc) = 0;
    // A document file handed over: taken when its extension is one of the
    // controller's document extensions.
    virtual bool applicationOpenFile(const std::string& path) = 0;
};

}   // namespace tessaray
