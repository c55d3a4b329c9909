#pragma once
// A registry folder and temp folder of the whole test or fuzz program's own, set up before
// anything else of the program runs (ORLEK_REGISTRY and TMPDIR point at them) and removed when
// the program ends, so that nothing the program does before or between its own folders (a
// test's TestFolders) reads the user's registry or writes into the user's temp folder.

#include <string>

// The program's folder: registry() and temp() are inside it.
const std::string& process_folder();
const std::string& process_registry();
const std::string& process_temp();
// TMPDIR as the program found it (/tmp when unset), where its own folder is.
const std::string& process_outer_temp();
