// SEND and GET with the FILE target: the operator picks a parameter file, the
// configuration is written to it or read from it, and after a read the screen
// shows what is now in the parameter block and the teach table.
#include "ui/paramfile.h"

#include <string>

#include "core/platform.h"
#include "data/paramfile_doc.h"
#include "data/paramfile_load.h"
#include "view/view.h"

namespace lq {
namespace {

constexpr const char* kTitleAttention = kTitleParameterFileQuestion;
constexpr const char* kTextNoFile = "No file was selected!";

// The directory of the last parameter file, with its trailing separator; the
// empty text when the path names no directory.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file dialogue; returns its result and the chosen path.
int SelectParameterFile(App& a, bool save, std::string& path) {
    FileSelectRequest r;
    r.defaultDirectory = DirectoryOf(a.s.paraFilePath);
    r.defaultFileName = kDefaultParameterFileName;
    r.filter = "*.ini";
    r.title = "Parameter";
    r.save = save;
    const int result = a.ui->FileSelectPopup(r, path);
    if (result == FILE_SELECT_EXISTING || result == FILE_SELECT_NEW)
        CopyText(a.s.paraFilePath, path);
    return result;
}

// Takes the file's configuration, asking first when it does not look like a
// parameter file of this program version. False when the operator refused;
// Enter and Escape refuse, so the configuration on screen is not replaced
// by a reflex.
bool Accept(App& a, const ParameterFileLoad& f) {
    Platform& ui = *a.ui;
    if (!f.isParameterFile &&
        ui.ConfirmPopup(kTitleAttention, kTextNotParameterFile, kConfirmKeysNo) != 1)
        return false;
    if (!f.versionMatches &&
        ui.ConfirmPopup(kTitleAttention, kTextVersionMismatch, kConfirmKeysNo) != 1)
        return false;
    a.para = f.para;
    a.teach = f.teach;
    if (!f.paraReport.empty()) ui.MessagePopup(kTitleParameterReport, f.paraReport);
    if (!f.teachReport.empty()) ui.MessagePopup(kTitleParameterReport, f.teachReport);
    return true;
}

}  // namespace

void SendParaToFile(App& a) {
    std::string path;
    const int result = SelectParameterFile(a, true, path);
    if (result != FILE_SELECT_EXISTING && result != FILE_SELECT_NEW) {
        a.ui->MessagePopup(kTitleAttention, kTextNoFile);
        return;
    }
    // The full chosen path is written, even one longer than paraFilePath keeps.
    IniHandle doc = BuildParameterDocument(a.para, a.teach);
    if (doc) Ini_WriteToFile(doc.get(), path);  // a failed write keeps the old file
}

void ReadParaFromFile(App& a) {
    std::string path;
    if (SelectParameterFile(a, false, path) != FILE_SELECT_EXISTING) {
        a.ui->MessagePopup(kTitleAttention, kTextNoFile);
        return;
    }
    // An unreadable file is judged as the empty document it leaves.
    const ParameterFileLoad f = LoadParameterFile(path);
    if (!f.document || !Accept(a, f)) a.ui->MessagePopup(kTitleAttention, kTextNothingRead);
    SetPanelValues(a);
    InitGraphs(a);
    ShowGraph3D(a);
}

}  // namespace lq
