/*
 * Compares a sensor's parameter block and teach table with a file's, word by word, and keeps every
 * pair that differs under its file key. FormatDifference turns one such pair into a single line of
 * text.
 */
#include "cli/compare.h"

#include "data/paramfile_doc.h"

namespace lq::cli {

std::vector<Difference> CompareConfiguration(const ParaBlock& sensorPara,
                                             const TeachTable& sensorTeach,
                                             const ParaBlock& filePara, const TeachTable& fileTeach,
                                             int vectors) {
    std::vector<Difference> out;
    for (int i = 0; i < kParaWords; ++i)
        if (sensorPara[i] != filePara[i])
            out.push_back({std::string(ParaName(i)), sensorPara[i], filePara[i]});
    // Only the first `vectors` teach vectors are walked, so any words beyond them are never
    // compared. A value of zero or less compares the parameter block alone.
    for (int n = 0; n < vectors; ++n)
        for (int j = 0; j < kTeachWords; ++j)
            if (sensorTeach[n][j] != fileTeach[n][j])
                out.push_back({TeachSectionName(n) + " / " + std::string(TeachWordName(j)),
                               sensorTeach[n][j], fileTeach[n][j]});
    return out;
}

std::string FormatDifference(const Difference& d) {
    return d.name + ": sensor " + std::to_string(d.sensor) + ", file " + std::to_string(d.file);
}

}  // namespace lq::cli
