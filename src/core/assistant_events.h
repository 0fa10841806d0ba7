// What the teach assistant shows and asks. The assistant decides; its front
// end shows: the panel (ui/screen_assistant.h) with popups and the rows of
// the teach grid, a test by recording. Every operation has a default that
// does nothing (questions: the answer that stops nothing), so a front end
// overrides only what it shows.
#pragma once

#include <string>

#include "data/para.h"

namespace lq {

// How a grid row looks: the colour being taught, or one the assistant has left.
enum class TeachRowMark { Current, Left };

// What a reflex (Enter, Escape, the close box) answers to a yes/no question:
// the usual (Enter YES, Escape NO), or YES to both, where NO would do what
// cannot be undone.
enum class ConfirmReflex { Usual, Yes };

class AssistantEvents {
  public:
    virtual ~AssistantEvents() = default;

    // A message the operator acknowledges.
    virtual void Tell(const std::string& title, const std::string& text) {
        (void)title, (void)text;
    }
    // A yes/no question; true: yes.
    virtual bool Confirm(const std::string& text, ConfirmReflex reflex = ConfirmReflex::Usual) {
        (void)text, (void)reflex;
        return false;
    }
    // A prompt with OK and CANCEL; with `entry` non-null the operator types a
    // short text into it. True: OK.
    virtual bool Prompt(const std::string& title, const std::string& text, std::string* entry) {
        (void)title, (void)text, (void)entry;
        return false;
    }

    // The teach grid: row `row` (1 ... kGridRows) becomes the current one,
    // takes the look `mark`, or shows the four words the colour was taught with.
    virtual void RowSelected(int row) { (void)row; }
    virtual void RowMarked(int row, TeachRowMark mark) { (void)row, (void)mark; }
    virtual void RowTaught(int row, const TeachVector& vector) { (void)row, (void)vector; }
};

}  // namespace lq
