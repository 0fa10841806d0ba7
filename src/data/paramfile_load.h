// Reading a parameter file: what it holds and what the checks on it found,
// with no dialogue. The panel asks its two questions from the result, the
// command-line tool and the bridge decide from it on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/ini.h"
#include "data/para.h"

namespace lq {

// The two questions the panel asks before it takes a file that is not one of
// this program's parameter files (titled kTitleParameterFileQuestion).
inline constexpr const char* kTextNotParameterFile =
    "Selected file is not a parameter file! \nDo you want to proceed anyway?";
inline constexpr const char* kTextVersionMismatch =
    "Selected file and kelvo version do not match! \nDo you want to proceed anyway?";
inline constexpr const char* kTitleParameterFileQuestion = "ATTENTION!";
// Shown when a read was refused or could not start.
inline constexpr const char* kTextNothingRead = "No parameter where read!";
// The title of the reports of items set to default.
inline constexpr const char* kTitleParameterReport = "Attention!";

struct ParameterFileLoad {
    // False only when no document could be made (memory exhausted): nothing
    // was read and nothing below was judged.
    bool document = false;
    // The read's result (0, or an INI_* error: what was read before an error
    // is judged all the same) and, for a file, its cause.
    int readResult = 0;
    IniFileCause cause;

    bool isParameterFile = false;  // FILE TYPE is "Parameter File"
    bool versionMatches = false;   // KELVO VERSION is this program's

    // What the file holds; every word that could not be read holds its default.
    ParaBlock para;
    TeachTable teach;
    // The parameter words and the teach vectors that fell back to default,
    // and the reports that say so ("" when everything was read).
    std::vector<int> paraDefaulted;
    std::vector<int> teachDefaulted;
    std::string paraReport;
    std::string teachReport;

    // Every item was read from the file.
    bool Whole() const { return paraDefaulted.empty() && teachDefaulted.empty(); }
};

ParameterFileLoad LoadParameterFile(const std::string& path);

// The items of `load` that fell back to default, by the names its reports
// give them: the parameter words (EXTEACH for EXTERN TEACH), then the teach
// vectors (TEACH VECTOR n); empty when the file was read whole.
std::vector<std::string> DefaultedItems(const ParameterFileLoad& load);
// The same for a parameter file's text held in memory.
ParameterFileLoad LoadParameterText(std::string_view text);

}  // namespace lq
