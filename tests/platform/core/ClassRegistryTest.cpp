/*
 * Checks a registry that makes objects from class names. A name is bound either to a class or to a
 * factory function, make returns a plain Object, and makeAs casts it to the wanted base. The small
 * classes here tell by kind() which binding was used.
 */
#include "platform/core/ClassRegistry.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct SiteBase : Object {
    virtual std::string kind() const = 0;
};
struct FtpSite : SiteBase {
    std::string kind() const override { return "FTP"; }
};
struct ShellSite : SiteBase {
    std::string kind() const override { return "UNIX"; }
};
struct Unrelated : Object {};

TEST(ClassRegistry, MakesObjectsByClassName) {
    ClassRegistry registry;
    registry.registerClass<FtpSite>("TYFTPFileSystemRep");
    registry.registerClass("TYRexecFileSystemRep", [] { return Ref<Object>(make<ShellSite>()); });
    registry.registerClass<Unrelated>("Unrelated");

    auto ftp = registry.makeAs<SiteBase>("TYFTPFileSystemRep");
    ASSERT_TRUE(ftp);
    EXPECT_EQ(ftp->kind(), "FTP");
    EXPECT_NE(ftp, registry.makeAs<SiteBase>("TYFTPFileSystemRep"));   // a new object each time
    EXPECT_EQ(registry.makeAs<SiteBase>("TYRexecFileSystemRep")->kind(), "UNIX");

    // Unknown names (the "SSH" classes are not part of this system) give nothing.
    EXPECT_EQ(registry.make("TYSSHFileSystemRep"), nullptr);
    EXPECT_EQ(registry.make(""), nullptr);
    EXPECT_TRUE(registry.make("Unrelated"));
    // The name is known and an object can be made, but it is not a SiteBase, so the cast yields
    // null just as an unknown name does.
    EXPECT_EQ(registry.makeAs<SiteBase>("Unrelated"), nullptr);

    registry.registerClass<ShellSite>("TYFTPFileSystemRep");   // replaces
    EXPECT_EQ(registry.makeAs<SiteBase>("TYFTPFileSystemRep")->kind(), "UNIX");
    registry.unregisterClass("TYFTPFileSystemRep");
    EXPECT_FALSE(registry.contains("TYFTPFileSystemRep"));
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"TYRexecFileSystemRep", "Unrelated"}));
}

TEST(ClassRegistry, FactoriesMayUseTheRegistry) {
    ClassRegistry& shared = ClassRegistry::shared();
    shared.registerClass<FtpSite>("RegistryTestInner");
    // The factory calls make while an outer make is still running, so the registry must allow such
    // nested calls.
    shared.registerClass("RegistryTestOuter", [] { return ClassRegistry::shared().make("RegistryTestInner"); });
    EXPECT_TRUE(std::dynamic_pointer_cast<FtpSite>(shared.make("RegistryTestOuter")));
    // The shared registry outlives this test, so the names are taken out again.
    shared.unregisterClass("RegistryTestInner");
    shared.unregisterClass("RegistryTestOuter");
}

}   // namespace
