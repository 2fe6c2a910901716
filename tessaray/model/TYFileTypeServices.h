// What the file model asks of the file-type service, the remote-edit
// document monitor and the MacBinary type table. The program sets up one
// object answering these at start-up (setShared); without one the model
// knows no package extensions and no type table, and closing a site has no
// monitored documents to close.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace tessaray {

class TYFileTypeServices {
public:
    virtual ~TYFileTypeServices() = default;

    // Whether the extension marks a package shown as one file
    // (isKnownExtension:isDirectory: of the icon service).
    virtual bool isKnownExtension(const std::string& extension, bool isDirectory) = 0;
    // Every monitored remote document of the site stops being monitored
    // (closeDocumentsForFsRep: of the document monitor).
    virtual void closeDocumentsForFsRep(const platform::Ref<TYFileSystemRep>& site) = 0;
    // The MacBinary type table (extension -> array of type, creator, text
    // mark, ...), or none when it cannot be loaded.
    virtual std::optional<platform::Dictionary> macBinTypeDict() = 0;
    // The monitor of the rep's remote-edit document, or null
    // (monitorForDoc: of the document monitor).
    virtual platform::Ref<platform::Object> monitorForDoc(const platform::Ref<TYFileRep>& rep) = 0;
    // The monitored document was closed (flag 0) or one more check of it
    // failed (flag 1) (documentClosed: of the monitor).
    virtual void documentClosed(const platform::Ref<platform::Object>& monitor, int flag) = 0;
    // A save back of the rep's remote-edit document ended: uploaded whole
    // (true) or not (failed, cancelled, the site gone).
    virtual void saveBackEnded(const platform::Ref<TYFileRep>& /*rep*/, bool /*uploaded*/) {}

    // Images (TYImage objects) for the icons of reps; null when there is
    // none. The named images of the image class ("folderimage", "doc",
    // "machine", ...), the icon of a file itself, of an extension, and of an
    // application (by name, with the path of a local one).
    virtual platform::Ref<platform::Object> namedImage(const std::string& /*name*/) { return nullptr; }
    virtual platform::Ref<platform::Object> imageForPath(const std::string& /*path*/) { return nullptr; }
    virtual platform::Ref<platform::Object> imageForExtension(const std::string& /*extension*/, bool /*isDirectory*/) {
        return nullptr;
    }
    virtual platform::Ref<platform::Object> imageForApp(const std::string& /*name*/, const std::string& /*path*/) {
        return nullptr;
    }

    // The icon service's tables of applications (Value dictionaries whose
    // entries hold TYIconEntryAppPath and TYIconEntryAppName): extension ->
    // dictionary with TYIconEntryAppList; file type -> the same; the entry
    // of the default application; the applications that open any file.
    virtual platform::Dictionary suffixDict() { return {}; }
    virtual platform::Dictionary typeDict() { return {}; }
    virtual platform::Dictionary defaultOpenAppDict() { return {}; }
    virtual platform::Array omniOpenAppDicts() { return {}; }
    // Runs the application search, which builds the tables again.
    virtual void rebuildSuffixMappings() {}
    // The document monitor opens the rep (a selection: the members in its
    // filesToOpen) in the application ("" for the default one), downloading
    // it first for a remote site; monitor: watch it and save changes back.
    // 1 when the download started and is monitored, else 2 (0 when an old
    // local copy cannot be removed). Without a monitor nothing is opened: 2.
    virtual int openNewDocument(const platform::Ref<TYFileRep>& /*rep*/, const std::string& /*application*/,
                                int /*monitor*/) {
        return 2;
    }

    // The image in the file, scaled down to the icon size when larger, as an
    // icon image; null when the file holds no image.
    virtual platform::Ref<platform::Object> iconImageFromFile(const std::string& /*path*/) { return nullptr; }

    // The program's services (null when none was set up). Any thread.
    static std::shared_ptr<TYFileTypeServices> shared();
    static void setShared(std::shared_ptr<TYFileTypeServices> services);
};

}   // namespace tessaray
