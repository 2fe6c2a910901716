// What the file model reads of an operations-panel row. The row class of
// the operations panel derives from this.
#pragma once

#include "tessaray/model/OpObjectProtocol.h"
#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYProcessCellBase {
public:
    virtual ~TYProcessCellBase() = default;

    // The operation code.
    virtual TYOpCode op() const = 0;
    // The process key ("" once the row was removed).
    virtual std::string key() const = 0;
    // The source rep (a file rep, a selection, or nothing).
    virtual platform::Ref<TYGenericRep> srcRep() const = 0;
    // The target: a rep or a site; it receives the completion.
    virtual platform::Ref<platform::Object> targetRep() const = 0;
    // The info dictionary the operation was started with (may be null).
    virtual platform::Ref<TYInfoDictionary> infoDict() const = 0;
    // Display ID of the viewer that was current when the operation started.
    virtual std::string sourceViewerID() const = 0;
    // The object that carries out the operation, and its attachment.
    virtual platform::Ref<OpObjectProtocol> opObject() const = 0;
    virtual void opObject(const platform::Ref<OpObjectProtocol>& object) = 0;

    // What a completion changes on a row: the op code (the transfer pass of
    // a two-phase transfer runs under the next code), the info dictionary,
    // and the shown text built again from them. Main thread; the defaults
    // do nothing.
    virtual void op(TYOpCode /*op*/) {}
    virtual void infoDict(const platform::Ref<TYInfoDictionary>& /*info*/) {}
    virtual void setDisplayString() {}
    // True once the row was cancelled or stopped hard.
    virtual bool cancelled() const { return false; }
};

}   // namespace tessaray
