#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <set>

// The identifiers of this process's threads, as Linux lists them now.
inline std::set<pid_t> threadsOfThisProcess()
{
    std::set<pid_t> threads;

    if (auto* directory = ::opendir ("/proc/self/task"))
    {
        while (const auto* entry = ::readdir (directory))
            if (const auto tid = std::atoi (entry->d_name); tid > 0)
                threads.insert (tid);

        ::closedir (directory);
    }

    return threads;
}
