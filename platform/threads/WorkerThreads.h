#pragma once
// Starting the threads of a small pool of workers.

#include <functional>
#include <thread>
#include <vector>

// Starts a thread running `work` at the end of `threads`, whose room the caller has reserved, so
// that nothing can fail once the thread runs. When the system refuses another thread the answer is
// false and the pool goes on with the threads it has; with none yet the refusal is raised, leaving
// no running thread behind.
bool StartThread(std::vector<std::thread>& threads, std::function<void()> work);
