// Every test program runs on a desktop of its own: the variables that name
// the user's and the system's desktop folders (desktop entries, MIME tables,
// mimeapps lists, icon themes, the user's fonts and settings, the runtime
// folder and the session bus) point into a temporary folder made for the
// process, so that what a machine has installed never takes part in a test.
// The folder holds only the shared MIME database of the system (linked),
// which the tests of file types need; a test that wants more puts it there
// or makes a desktop of its own.
#pragma once

#include <string>

namespace testsupport {

// Makes the folder and sets the variables (TMPDIR too: the program's
// temporary files are in the folder); called once, first thing in the test
// programs' main, with its arguments. The folder is removed when the program
// exits. A death test's run of the program uses its parent's folder.
void UseOwnDesktop(int argc, char** argv);
// The data folder that XDG_DATA_DIRS names ("<folder>/share"): the system's
// MIME database is in its "mime" folder.
const std::string& OwnSystemData();

}   // namespace testsupport
