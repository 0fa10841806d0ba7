// The teach assistant on the panel: popups, and the teach grid of TP_ASSIST.
#include "core/platform.h"
#include "ui/screen_events.h"

namespace lq {
namespace {

// Longest text the Prompt entry field accepts; 0 is passed instead when no entry is wanted.
constexpr int kEntryMaxLength = 49;
// Button values GenericMessagePopup returns; only kButtonOk counts as acceptance, so Cancel and
// any other result give false.
constexpr int kButtonOk = 1;
constexpr int kButtonCancel = 2;

}  // namespace

void ScreenAssistant::Tell(const std::string& title, const std::string& text) {
    a_.ui->MessagePopup(title, text);
}

bool ScreenAssistant::Confirm(const std::string& text, ConfirmReflex reflex) {
    // ConfirmReflex::Yes passes keys {1, 1}, any other reflex the default ConfirmKeys; only answer
    // 1 counts as yes.
    const ConfirmKeys keys = reflex == ConfirmReflex::Yes ? ConfirmKeys{1, 1} : ConfirmKeys{};
    return a_.ui->ConfirmPopup("", text, keys) == 1;
}

bool ScreenAssistant::Prompt(const std::string& title, const std::string& text,
                             std::string* entry) {
    return a_.ui->GenericMessagePopup(title, text, "OK", "CANCEL", entry,
                                      entry != nullptr ? kEntryMaxLength : 0, kButtonOk,
                                      kButtonCancel) == kButtonOk;
}

void ScreenAssistant::RowSelected(int row) {
    a_.ui->SetActiveTableCell(a_.s.tpAssist, GRID_CTT, MakePoint(1, row));
}

void ScreenAssistant::RowMarked(int row, TeachRowMark mark) {
    const uint32_t rgb = mark == TeachRowMark::Current ? COLOR_CYAN : COLOR_LIGHT_GRAY;
    // Only columns 1 to 4 are recoloured, so column 5 keeps the colour PrepareTeachGrid gave it.
    a_.ui->SetTableCellRangeBgColor(a_.s.tpAssist, GRID_CTT, MakeRect(row, 1, 1, 4), rgb);
}

void ScreenAssistant::RowTaught(int row, const TeachVector& vector) {
    // Element c - 1 goes to column c: vector[0] lands in column 1 through vector[3] in column 4.
    for (int c = 1; c <= 4; ++c)
        a_.ui->SetTableCellVal(a_.s.tpAssist, GRID_CTT, MakePoint(c, row), vector[c - 1]);
}

}  // namespace lq
