/*
 * Appends one worker thread to the pool and returns false when the system refuses it, unless the
 * pool is still empty.
 */
#include "platform/threads/WorkerThreads.h"

#include <system_error>

bool StartThread(std::vector<std::thread>& threads, std::function<void()> work)
{
    try {
        threads.emplace_back(std::move(work));
        return true;
    } catch (const std::system_error&) {
        if (threads.empty())
            throw;
        return false;
    }
}
