// Where the program finds its resource and keeps its own files.
//
// A build tree or a portable copy has the user-interface resource beside the
// executable. There PanelSettings.cfg and the default Parameter.ini stay
// beside the executable too, when that folder is writable, else they go to
// the per-user folder $XDG_CONFIG_HOME/lumiquad (~/.config/lumiquad when
// XDG_CONFIG_HOME is unset or not absolute).
//
// An installed program (bin/lumiquad-panel with its resource and logo in
// share/lumiquad of the same prefix) never writes beside itself, not even as
// root: its settings always go to the per-user folder, and its parameter-file
// dialogues start in the user's documents folder.
#pragma once

#include <string>

namespace lq {

// The rule itself. `xdgConfigHome` and `home` may be null (unset). An
// installed program with no usable home gets the empty text: nowhere to store.
std::string ChooseProgramDir(const std::string& executableDir, bool executableDirWritable,
                             const char* xdgConfigHome, const char* home, bool installed = false);

// The folder of the resource and the logo: beside the executable when it holds
// the resource, else the installed data folder when that does, else beside the
// executable (where the missing resource is then reported).
std::string ResourceDir(const std::string& executableDir);

// True when the resource lies in the installed data folder, not beside the executable.
bool IsInstalledProgram(const std::string& executableDir);

// The rule applied to this process: installed or not, the folder's
// writability for the effective user, the environment, and the password
// database when HOME is unset.
std::string ProgramDir(const std::string& executableDir);

// The documents folder as `xdg-user-dir DOCUMENTS` names it: the last
// XDG_DOCUMENTS_DIR line of user-dirs.dirs (`userDirs`, the file's text), else
// the variable XDG_DOCUMENTS_DIR (`documentsEnv`, may be null), else `home`.
std::string ChooseDocumentsDir(const std::string& userDirs, const char* documentsEnv,
                               const std::string& home);

// Where the parameter-file dialogues start when the settings name no file:
// the program's folder `programDir` in a build tree; for an installed program
// the documents folder, or the home folder when that folder does not exist.
std::string ParameterDir(const std::string& executableDir, const std::string& programDir);

// Creates `dir` and any missing parents (mode 0700, as the per-user folders
// are private); true when it exists as a folder afterwards.
bool MakeProgramDir(const std::string& dir);

}  // namespace lq
