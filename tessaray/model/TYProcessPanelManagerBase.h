// What the file model asks of the operations panel: the registry of running
// operations. The operations panel's manager derives from this; the one
// manager of the program is kept in processPanelManager.
#pragma once

#include "tessaray/model/TYGlobals.h"
#include "tessaray/model/TYModelTypes.h"
#include "tessaray/model/TYProcessCellBase.h"
#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class TYProcessPanelManagerBase {
public:
    virtual ~TYProcessPanelManagerBase() = default;

    // Adds a row and answers its process key; "" when a row with the same
    // source, target (by identity) and op is running already.
    virtual std::string addOp(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                              const platform::Ref<platform::Object>& target,
                              const platform::Ref<TYInfoDictionary>& infoDict, int needKillButton,
                              int needProgressBar) = 0;
    // The row of the key, cancelled rows included; null when none.
    virtual platform::Ref<TYProcessCellBase> processCellWithKey(const std::string& key) = 0;
    // Removes the row (its completion is over).
    virtual void removeProcessCell(const platform::Ref<TYProcessCellBase>& cell) = 0;
    // Rows whose target is the site itself or a rep of the site.
    virtual int numberOfProcessCellsForFsRep(const platform::Ref<TYFileSystemRep>& site) = 0;
    // The site is closing: its rows are stopped hard.
    virtual void fsRepWillClose(const platform::Ref<TYFileSystemRep>& site) = 0;
    // Shows the selected row again (its text and meters). Main thread; the
    // default does nothing.
    virtual void updateDisplay() {}
    // Brings the panel to the front without making it key. Main thread; the
    // default does nothing.
    virtual void orderFrontPanel() {}
};

}   // namespace tessaray
