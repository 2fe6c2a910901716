// The class side of an operation-object class, as far as the site asks it
// (a site's protocolClass). An operation class registers its class object
// under its class name in platform::ClassRegistry (the factory answers the
// one class object), so that a site finds it by protocolClassName.
#pragma once

#include "tessaray/model/TYFileRep.h"
#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYOperationClass {
public:
    virtual ~TYOperationClass() = default;

    // The folder-rep class of the site kind: directoryForPath makes missing
    // folders with it.
    virtual TYFileRepClass directoryRepClass() const = 0;

    // The file operations of a site that hands them to its operation class
    // (the local disk). Each answers non-zero when the work was started; 0
    // here (nothing started: the caller closes the row).
    virtual int fileOp(TYOpCode /*op*/, const platform::Ref<TYFileRep>& /*target*/,
                       const platform::Ref<TYGenericRep>& /*source*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int changeName(const platform::Ref<TYGenericRep>& /*rep*/, const std::string& /*newName*/,
                           const std::string& /*key*/) {
        return 0;
    }
    virtual int setGroup(const std::string& /*group*/, const platform::Ref<TYGenericRep>& /*rep*/,
                         const std::string& /*key*/, int /*recursive*/) {
        return 0;
    }
    virtual int setOwner(const std::string& /*owner*/, const platform::Ref<TYGenericRep>& /*rep*/,
                         const std::string& /*key*/, int /*recursive*/) {
        return 0;
    }
    virtual int setPerms(int /*mode*/, const platform::Ref<TYGenericRep>& /*rep*/, int /*recursive*/,
                         int /*changedFlag*/, int /*directories*/, int /*files*/, const std::string& /*key*/) {
        return 0;
    }
    virtual int localToRemote(const platform::Ref<TYGenericRep>& /*source*/, const platform::Ref<TYFileRep>& /*target*/,
                              TYOpCode /*op*/, const std::string& /*key*/) {
        return 0;
    }

    // The class object registered under the name; null when none is.
    static platform::Ref<TYOperationClass> named(const std::string& className);
};

}   // namespace tessaray
