// What an object kept in a connection pool (ZNRevolvingArray) answers.
//
// The pool calls objectStatus() and objectStatus(int) while holding its own
// short internal lock; implementations must not call back into the pool from
// those two accessors.
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace tessaray {

class ZNRevolvingArray;

class TYRevolvingObjectProtocol {
public:
    virtual ~TYRevolvingObjectProtocol() = default;

    // Nonzero while the object's connection is open.
    virtual int isValidObject() const = 0;
    // Closes the connection.
    virtual void terminate() = 0;
    // Nonzero when the object is closed, or has been idle longer than the minutes.
    virtual int hasTimedOut(int minutes) const = 0;
    virtual std::string description() const = 0;

    // 0 = free (idle in the pool), 1 = lent out. Only the pool writes it.
    virtual int objectStatus() const = 0;
    virtual void objectStatus(int status) = 0;

    // The current user of the object (not retained).
    virtual platform::Ref<platform::Object> delegate() const = 0;
    virtual void delegate(const platform::Ref<platform::Object>& user) = 0;

    // The pool that holds the object, or nothing (not retained).
    virtual platform::Ref<ZNRevolvingArray> parentRevolvingObject() const = 0;
    virtual void parentRevolvingObject(const platform::Ref<ZNRevolvingArray>& pool) = 0;
};

}   // namespace tessaray
