// The root of every model object of a site ("rep"): file, folder and link
// reps, selections and volume information. It holds the owning site (not
// retained), a load status and a change counter that viewers compare to
// decide what to redraw; it announces operations on the rep to the
// operations panel and closes the panel row of a finished operation. Its
// class carries the display names of the operation codes.
//
// Threads: operations, completions and the site fields are main-thread
// business, but workers that read listings change reps too. The status and
// the counter are atomic; every other changeable field of a rep is guarded
// by the lock of its site's tree (one recursive mutex per site, shared by
// all its reps, kept by each rep for its whole life so that a rep that
// outlives its site stays safe). Lock order: a rep may hold its lock while
// it asks its parent or its site, never while it calls its children or
// anything outside the model.
#pragma once

#include "tessaray/foundation/NSStringAdditions.h"
#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessaray {

// The lock of a site's rep tree.
using TYTreeLock = std::recursive_mutex;

class TYGenericRep : public platform::Object {
public:
    TYGenericRep();
    ~TYGenericRep() override;
    TYGenericRep(const TYGenericRep&) = delete;
    TYGenericRep& operator=(const TYGenericRep&) = delete;

    // --- class side -------------------------------------------------------
    // Long display name of an operation code, localized ("File Operation" for
    // codes without a name of their own). Never empty.
    static std::string opName(TYOpCode op);
    // Verb phrase of an operation code ("Copy", "Set Permissions on"),
    // localized; none for codes without one.
    static std::optional<std::string> shortOpName(TYOpCode op);
    // Word lists of the rep's class for classifying error texts; none here.
    virtual const StringArray* unreadableStrings() const { return nullptr; }
    virtual const StringArray* nonexistStrings() const { return nullptr; }

    // --- identity ---------------------------------------------------------
    // A number that identifies this rep for its whole life and is never
    // given to another rep in the same run.
    std::uint64_t identityNumber() const { return identity_; }
    // "TY_INIT_" followed by identityNumber() in decimal: the name of the
    // notification that a document downloaded for editing has arrived.
    std::string initNotificationName() const;

    // --- site, status, counter --------------------------------------------
    // The owning site; null when it is gone or was cleared.
    platform::Ref<TYFileSystemRep> fsRep() const;
    // Sets the site without keeping it alive and without moving the counter.
    // The first site given also gives the rep its tree lock; set it before
    // the rep is handed to another thread.
    virtual void fsRep(const platform::Ref<TYFileSystemRep>& site);

    TYRepStatus repStatus() const { return repStatus_.load(); }
    // Stores the status and moves the counter.
    virtual void repStatus(TYRepStatus status);

    std::uint32_t currentVersion() const { return currentVersion_.load(); }
    void currentVersion(std::uint32_t version) { currentVersion_.store(version); }
    // Moves the counter by one (modulo 2^32) and answers the new value. The
    // flag is for subclasses that pass a change on to their descendants.
    virtual std::uint32_t updateCurrentVersion(bool flag);

    // --- operations (main thread only) ----------------------------------------
    // Adds an operations-panel row with this rep as target and answers its
    // process key; "" when the panel refused (the same operation is running)
    // or there is no panel. Tells the site's viewers that an operation began.
    std::string startOperation(TYOpCode op, const platform::Ref<TYGenericRep>& source,
                               const platform::Ref<TYInfoDictionary>& info, int needKillButton, int needProgressBar);
    // Completion of an operation whose row names this rep as target (main
    // thread): removes the row, tells the viewer that started a successful
    // operation, and asks for a refresh. Subclasses do their model updates
    // first and end by calling this. A key without a row does nothing. A
    // caller whose site refused to start the work closes the row with
    // TYGenericRep::operationFinished(key, nullptr, TYRetCode::Done), so
    // that no model update of a subclass runs.
    virtual void operationFinished(const std::string& key, const platform::Ref<platform::Object>& data,
                                   TYRetCode retCode);
    // Starts a rename (TYOpCode::Rename, the new name in the row's info
    // dictionary under "10") and hands it to the site. 1 when it was handed on or its row
    // closed again, 0 when no row could be added.
    virtual int changeNameTo(const std::string& newName);

    // Detaches the rep from its site; no operation may be started after it.
    virtual void unload();

    // The class name.
    std::string description() const override;

    // The tree lock this rep uses (see above).
    TYTreeLock& treeLock() const { return *lock_; }

protected:
    // Stores the status without moving the counter.
    void storeRepStatus(TYRepStatus status) { repStatus_.store(status); }

private:
    const std::uint64_t identity_;
    std::shared_ptr<TYTreeLock> lock_;   // replaced only by the first site, before publication
    bool hasSiteLock_ = false;
    platform::Weak<TYFileSystemRep> fsRep_;   // guarded by lock_
    std::atomic<TYRepStatus> repStatus_{TYRepStatus::Created};
    std::atomic<std::uint32_t> currentVersion_{0};
};

}   // namespace tessaray
