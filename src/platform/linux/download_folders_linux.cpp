/*
 * Keeps a mutex-guarded set of download folders and deletes them from disk, one at a time or all
 * together. The lock covers only the set, so slow file work does not block other threads.
 */
#include "platform/linux/download_folders_linux.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace tamri {
namespace {

std::mutex& folders_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& held_folders() {
    static std::set<std::string> folders;
    return folders;
}

void empty_folder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Removes direct entries only; a subdirectory stays, and rmdir then fails as not empty.
        unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
}

void erase(const std::string& folder) {
    // The web view writes from a process of its own, which may still add
    // its file while a cancelled download winds down.
    constexpr int kRounds = 20;
    // Emptying and removing are retried together, because a file may appear between them. Twenty
    // rounds of 5 ms limit the pauses to about 100 ms per folder.
    for (int round = 0; round < kRounds; ++round) {
        empty_folder(folder);
        if (rmdir(folder.c_str()) == 0 || errno == ENOENT) return;
        if (errno != ENOTEMPTY && errno != EEXIST) return;
        usleep(5000);
    }
}

}  // namespace

void hold_download_folder(const std::string& folder) {
    std::lock_guard lock(folders_mutex());
    held_folders().insert(folder);
}

void remove_download_folder(const std::string& folder) {
    {
        std::lock_guard lock(folders_mutex());
        held_folders().erase(folder);
    }
    erase(folder);
}

void remove_download_folders() {
    std::set<std::string> folders;
    {
        std::lock_guard lock(folders_mutex());
        // Takes the whole set at once, so a second call finds nothing left to do.
        folders.swap(held_folders());
    }
    for (const std::string& folder : folders) erase(folder);
}

}  // namespace tamri
