// The program's file-type services (what the file model asks through
// model/TYFileTypeServices.h): the icon service's tables, icons and package
// test, the named images, the MacBinary type table, and the remote-edit
// document monitor's opening and closing. Set up once at launch. Main
// thread, except macBinTypeDict (any thread).
#pragma once

#include "tessaray/model/TYFileTypeServices.h"

namespace tessaray {

class TYFileTypeServer : public TYFileTypeServices {
public:
    bool isKnownExtension(const std::string& extension, bool isDirectory) override;
    void closeDocumentsForFsRep(const platform::Ref<TYFileSystemRep>& site) override;
    std::optional<platform::Dictionary> macBinTypeDict() override;
    platform::Ref<platform::Object> monitorForDoc(const platform::Ref<TYFileRep>& rep) override;
    void documentClosed(const platform::Ref<platform::Object>& monitor, int flag) override;
    void saveBackEnded(const platform::Ref<TYFileRep>& rep, bool uploaded) override;

    platform::Ref<platform::Object> namedImage(const std::string& name) override;
    platform::Ref<platform::Object> imageForPath(const std::string& path) override;
    platform::Ref<platform::Object> imageForExtension(const std::string& extension, bool isDirectory) override;
    platform::Ref<platform::Object> imageForApp(const std::string& name, const std::string& path) override;

    platform::Dictionary suffixDict() override;
    platform::Dictionary typeDict() override;
    platform::Dictionary defaultOpenAppDict() override;
    platform::Array omniOpenAppDicts() override;
    void rebuildSuffixMappings() override;
    int openNewDocument(const platform::Ref<TYFileRep>& rep, const std::string& application, int monitor) override;
    platform::Ref<platform::Object> iconImageFromFile(const std::string& path) override;
};

}   // namespace tessaray
