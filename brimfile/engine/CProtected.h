// Values shared by a worker thread and the main thread. Each value has its
// own mutex and condition variable; a "new" flag tells the reader that a
// value was stored since its last read, and a blocking question-and-answer
// pair lets a worker wait until the main thread answers.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace brimfile {

class CProtectedBase {
public:
    CProtectedBase() = default;
    CProtectedBase(const CProtectedBase&) = delete;
    CProtectedBase& operator=(const CProtectedBase&) = delete;
    // Only run when no thread holds or waits on the mutex or the condition.
    virtual ~CProtectedBase() = default;

    void LockMutex() { fMutex.lock(); }
    void UnlockMutex() { fMutex.unlock(); }

protected:
    std::mutex fMutex;
    std::condition_variable fCond;
};

template <class T> class CProtected : public CProtectedBase {
public:
    // A default value that is not announced as new.
    CProtected() : fValue(), fNew(false) {}
    // A given value is announced as new.
    explicit CProtected(const T& value) : fValue(value), fNew(true) {}
    ~CProtected() override = default;

    T Get() {
        std::lock_guard<std::mutex> lock(fMutex);
        fNew = false;
        return fValue;
    }

    // Copies the value into out only when one was stored since the last read.
    bool GetIfNew(T& out) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fNew) return false;
        out = fValue;
        fNew = false;
        return true;
    }

    void Set(T value) {
        std::lock_guard<std::mutex> lock(fMutex);
        fValue = std::move(value);
        fNew = true;
    }

    // Stores a value without making the reader redraw it.
    void SetNotNewValue(T value) {
        std::lock_guard<std::mutex> lock(fMutex);
        fValue = std::move(value);
        fNew = false;
    }

    // Worker side of a question: posts the payload and blocks until the main
    // thread answers with SetAndSignal. Wake-ups without an answer wait again.
    // Once the payload is there, posted (if any) runs, without the lock, so
    // it may tell the main thread. On return the value holds the answer.
    void SetAndWait(T value, const std::function<void()>& posted = nullptr) {
        std::unique_lock<std::mutex> lock(fMutex);
        fWaiting = true;
        fNew = true;
        fAnswered = false;
        fValue = std::move(value);
        if (posted) {
            lock.unlock();
            posted();
            lock.lock();
        }
        while (!fAnswered) fCond.wait(lock);
        fWaiting = false;
    }

    // Main-thread side: stores the answer and wakes the waiting worker. The
    // question stops counting as pending at once, so that a poll before the
    // worker has woken does not take the answer for a new question.
    void SetAndSignal(T value) {
        std::lock_guard<std::mutex> lock(fMutex);
        fValue = std::move(value);
        fNew = true;
        fAnswered = true;
        fWaiting = false;
        fCond.notify_all();
    }

    // Whether a worker waits for an answer that has not been given yet.
    bool IsWaiting() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fWaiting;
    }

    // Main-thread side: copies the posted question into out only while the
    // worker waits for its answer.
    bool GetIfWaiting(T& out) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fWaiting) return false;
        out = fValue;
        fNew = false;
        return true;
    }

    // Main-thread side: answers as SetAndSignal does, but only while a
    // worker waits; false (and nothing stored) otherwise.
    bool SignalIfWaiting(T value) {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fWaiting) return false;
        fValue = std::move(value);
        fNew = true;
        fAnswered = true;
        fWaiting = false;
        fCond.notify_all();
        return true;
    }

protected:
    T fValue;
    bool fNew;
    bool fWaiting = false;
    bool fAnswered = false;
};

}   // namespace brimfile
