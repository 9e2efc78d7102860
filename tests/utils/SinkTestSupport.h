// Catches the messages other threads send to the main thread, so that a test (playing the main thread)
// waits for them and dispatches them itself: no main loop, no timing assumptions.
#pragma once

#include "NYXMainThreadSink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace sinktest {

class tSinkCatcher
{
public:
    tSinkCatcher()
    {
        Instance() = this;
        NYXSetMainThreadSinkPoster(Poster);
    }
    ~tSinkCatcher()
    {
        NYXSetMainThreadSinkPoster(nullptr);
        Instance() = nullptr;
    }

    // Waits (at most `seconds`) for the next message and dispatches it; false when none came.
    bool DispatchNext(int seconds = 20)
    {
        std::pair<vex_uint32, vex_uint32> m;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            if (!Signal.wait_for(lock, std::chrono::seconds(seconds), [this] { return !Messages.empty(); }))
                return false;
            m = Messages.front();
            Messages.pop_front();
        }
        NYXDispatchMainThreadSinkMessage(m.first, m.second);
        return true;
    }
    // Dispatches what has arrived so far.
    void DispatchWaiting()
    {
        for (;;)
        {
            std::pair<vex_uint32, vex_uint32> m;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                if (Messages.empty())
                    return;
                m = Messages.front();
                Messages.pop_front();
            }
            NYXDispatchMainThreadSinkMessage(m.first, m.second);
        }
    }
    size_t Waiting()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Messages.size();
    }

private:
    // The threads that post are stopped before the catcher goes.
    static std::atomic<tSinkCatcher *> &Instance()
    {
        static std::atomic<tSinkCatcher *> instance{nullptr};
        return instance;
    }
    static bool Poster(vex_uint32 sinkid, vex_uint32 message)
    {
        tSinkCatcher *self = Instance();
        if (!self)
            return false;
        {
            std::lock_guard<std::mutex> lock(self->Mutex);
            self->Messages.emplace_back(sinkid, message);
        }
        self->Signal.notify_all();
        return true;
    }

    std::mutex Mutex;
    std::condition_variable Signal;
    std::deque<std::pair<vex_uint32, vex_uint32>> Messages;
};

} // namespace sinktest
