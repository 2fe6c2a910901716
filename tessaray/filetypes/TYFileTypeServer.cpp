/*
 * Answers the file model's questions about types, icons and remotely edited documents by passing
 * each call on to the part of the program that knows: ImageServer, TYImage, TYDocumentMonitor or
 * the type tables. The object keeps no state, so every answer depends only on those parts.
 * Monitors and images go out as plain platform::Object references, and a monitor that comes back
 * is cast to its own type again. Loading an icon from a file is the one call with work of its own.
 */
#include "tessaray/filetypes/TYFileTypeServer.h"

#include "tessaray/filetypes/ImageServer.h"
#include "tessaray/filetypes/TYDocumentMonitor.h"
#include "platform/ui/Image.h"
#include "tessaray/remote/ftp/TYMacBinary.h"
#include "tessaray/views/TYImage.h"
#include "tessaray/views/TYViewerGlobals.h"

namespace tessaray {

using platform::Ref;

bool TYFileTypeServer::isKnownExtension(const std::string& extension, bool isDirectory) {
    return ImageServer::isKnownExtension(extension, isDirectory);
}

void TYFileTypeServer::closeDocumentsForFsRep(const Ref<TYFileSystemRep>& site) {
    TYDocumentMonitor::closeDocumentsForFsRep(site);
}

// The namespace has to be written out: the bare name would find this method and call itself
// without end.
std::optional<platform::Dictionary> TYFileTypeServer::macBinTypeDict() { return tessaray::macBinTypeDict(); }

Ref<platform::Object> TYFileTypeServer::monitorForDoc(const Ref<TYFileRep>& rep) {
    return TYDocumentMonitor::monitorForDoc(rep);
}

// The caller holds the monitor as a plain object. A null reference or an object of another type
// fails the cast, and the call then does nothing.
void TYFileTypeServer::documentClosed(const Ref<platform::Object>& monitor, int flag) {
    if (auto m = std::dynamic_pointer_cast<TYDocumentMonitor>(monitor)) m->documentClosed(flag);
}

void TYFileTypeServer::saveBackEnded(const Ref<TYFileRep>& rep, bool uploaded) {
    TYDocumentMonitor::saveBackEnded(rep, uploaded);
}

Ref<platform::Object> TYFileTypeServer::namedImage(const std::string& name) { return TYImage::named(name); }

Ref<platform::Object> TYFileTypeServer::imageForPath(const std::string& path) {
    return ImageServer::imageForPath(path);
}

Ref<platform::Object> TYFileTypeServer::imageForExtension(const std::string& extension, bool isDirectory) {
    return ImageServer::imageForExtension(extension, isDirectory);
}

Ref<platform::Object> TYFileTypeServer::imageForApp(const std::string& name, const std::string& path) {
    return ImageServer::imageForApp(name, path);
}

// As with macBinTypeDict, the qualified name reaches the namespace's table instead of this method.
platform::Dictionary TYFileTypeServer::suffixDict() { return tessaray::suffixDict; }
platform::Dictionary TYFileTypeServer::typeDict() { return tessaray::typeDict; }
platform::Dictionary TYFileTypeServer::defaultOpenAppDict() { return ImageServer::defaultOpenAppDict(); }
platform::Array TYFileTypeServer::omniOpenAppDicts() { return ImageServer::omniOpenAppDicts(); }
void TYFileTypeServer::rebuildSuffixMappings() { ImageServer::rebuildSuffixMappings(); }

int TYFileTypeServer::openNewDocument(const Ref<TYFileRep>& rep, const std::string& application, int monitor) {
    return TYDocumentMonitor::openNewDocument(rep, application, monitor);
}

Ref<platform::Object> TYFileTypeServer::iconImageFromFile(const std::string& path) {
    auto image = platform::ui::Image::fromFile(path);
    if (!image) return nullptr;
    // Larger pictures are shown at the icon size; smaller ones stay as they are.
    const double side = viewerGlobals().tyImageSize;
    // One side over the limit is enough: with a limit of 32, a picture of 20 by 48 is resized and
    // one of 32 by 32 is not.
    if (image->size().width > side || image->size().height > side) resizeImage(image, 0, 0);
    return TYImage::newWithImage(image);
}

}   // namespace tessaray
