#pragma once
// Making the data folder ready: what the programs write needs the folder that get_data_path
// names (runtime/Paths.h) to exist, with its downloads/, before the first file there is read or
// written.

#include "runtime/String.h"

// Returns get_data_path(). The first call for a choice of the data folder (data_folder_choice())
// prepares it, once, whichever thread gets there first; the others wait for it. A program folder
// that is the data folder is left as the build or the install laid it out. The user's data folder
// is made with its downloads/, closed to other users, and, when it has no settings.xml yet,
// given the city list that the read-only program folder ships. Each step logs what it did.
// Called wherever the programs first touch the data folder: the city list's reading and writing,
// the forecast and failure files' writing, and the start of each program that reads there.
String prepare_data_folder();
