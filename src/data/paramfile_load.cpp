#include "data/paramfile_load.h"

#include "data/paramfile_doc.h"

namespace lq {
namespace {

// Reads the document with `read` (which returns an INI_* result), then
// judges what it holds: what was read before an error is judged all the same.
template <class Read>
ParameterFileLoad Load(Read read) {
    ParameterFileLoad f;
    IniHandle doc = Ini_NewHandle();
    if (!doc) {
        f.readResult = INI_OUT_OF_MEMORY;
        return f;
    }
    f.document = true;
    f.readResult = read(doc.get(), &f.cause);
    f.isParameterFile = GetFileType(doc.get()) == kParameterFileType;
    f.versionMatches = GetKelvoVersion(doc.get()) == kKelvoVersion;
    f.paraReport = AcquireParaFromIniHandle(doc.get(), f.para, &f.paraDefaulted);
    f.teachReport = AcquireTechVecFromIniHandle(doc.get(), f.teach, &f.teachDefaulted);
    return f;
}

}  // namespace

ParameterFileLoad LoadParameterFile(const std::string& path) {
    return Load(
        [&](IniDocument* doc, IniFileCause* cause) { return Ini_ReadFromFile(doc, path, cause); });
}

ParameterFileLoad LoadParameterText(std::string_view text) {
    return Load(
        [&](IniDocument* doc, IniFileCause* cause) { return Ini_ReadFromText(doc, text, cause); });
}

std::vector<std::string> DefaultedItems(const ParameterFileLoad& load) {
    // The report lines after the heading name the items.
    std::vector<std::string> items;
    for (const std::string* report : {&load.paraReport, &load.teachReport}) {
        size_t at = report->find("\n\n");
        if (at == std::string::npos) continue;
        for (at += 2; at < report->size();) {
            size_t end = report->find('\n', at);
            if (end == std::string::npos) end = report->size();
            if (end > at) items.push_back(report->substr(at, end - at));
            at = end + 1;
        }
    }
    return items;
}

}  // namespace lq
