// What an operations-panel row needs of the object that carries out its
// operation: the operation object of a file operation, or a site for its own
// log-in row.
//
// The row keeps the object alive while it points into it, so the addresses
// handed out by addresses() stay valid for the row's use. Workers change the
// counters behind those addresses, and the row reads them, under the global
// thread lock of the operations subsystem.
#pragma once

#include "tessaray/model/TYModelTypes.h"
#include "platform/core/Object.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tessaray {

class OpObjectProtocol {
public:
    virtual ~OpObjectProtocol() = default;

    // Progress layout of the row: 1 overall and file, 2 file, 3 message with
    // a bar, 4 message only; any other value shows nothing.
    virtual int transactionDisplayType() const = 0;
    // The row's kill button was used (after deallocateHandle).
    virtual void opCancelled(const platform::Ref<platform::Object>& sender) = 0;
    // The flag the worker polls: 1 while the operation may go on, 0 once it
    // was cancelled.
    virtual std::atomic<int>* statusAddress() = 0;
    // Gives up the connection and marks the operation cancelled.
    virtual void deallocateHandle() = 0;
    // The operation code (TYOpCode::None for a site's own row).
    virtual TYOpCode op() const = 0;
    // Stores, into each given (non-null) place, the address of the object's
    // own counter or text; places the object does not serve are left as they
    // are. Order: file size, total size, file bytes, total bytes; file
    // percent, total percent, file average, total average; last report time,
    // transfer start; message, total time-left text, file time-left text,
    // current file name.
    virtual void addresses(double** fileSize, double** totalSize, double** fileBytes, double** totalBytes,
                           int** filePercent, int** totalPercent, int** fileAverage, int** totalAverage,
                           std::uint32_t** lastReportTime, std::uint32_t** transferStart, std::string** message,
                           std::string** totalTimeLeft, std::string** fileTimeLeft, std::string** currentFileName) = 0;
};

}   // namespace tessaray
