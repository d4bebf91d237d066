// The hidden folders in which downloads grow until they are whole. They are
// known here from any thread, so that however the program ends (Quit, a
// signal, an update's abrupt exit) none is left beside the user's files.
#pragma once

#include <string>

namespace tamri {

// `folder` holds an unfinished download from now on.
void hold_download_folder(const std::string& folder);

// Empties and removes `folder` and forgets it: whatever is left in it is an
// unfinished download.
void remove_download_folder(const std::string& folder);

// Every folder still held, for the program's end; any thread.
void remove_download_folders();

}  // namespace tamri
