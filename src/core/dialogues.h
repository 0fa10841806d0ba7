// The dialogues: modal popups and the file selection. Each returns the
// operator's answer; none runs before the previous one has been answered.
#pragma once

#include <string>

namespace lq {

// Results of FileSelectPopup.
enum FileSelectResult : int {
    FILE_SELECT_CANCELLED = 0,
    FILE_SELECT_EXISTING = 1,
    FILE_SELECT_NEW = 2,
};

struct FileSelectRequest {
    std::string defaultDirectory;
    std::string defaultFileName;  // "Parameter.ini"
    std::string filter;           // "*.ini"
    std::string title;            // "Parameter"
    bool save = false;            // true: a new name may be entered (SEND), false: open (GET)
};

// The answers of a ConfirmPopup that Enter and Escape (and the close box)
// give: 1 YES, 0 NO. A question whose YES would overwrite the sensor or a
// file takes NO on both, so that no reflex destroys anything.
struct ConfirmKeys {
    int enter = 1;
    int escape = 0;
};
inline constexpr ConfirmKeys kConfirmKeysNo{0, 0};

class Dialogues {
  public:
    virtual ~Dialogues() = default;

    virtual void MessagePopup(const std::string& title, const std::string& text) = 0;
    // 1 YES, 0 NO. The button of keys.enter has the focus.
    virtual int ConfirmPopup(const std::string& title, const std::string& text,
                             ConfirmKeys keys = {}) = 0;
    // Two buttons; returns 1 or 2. With `entry` non-null a text entry of at most
    // maxEntryLength characters is shown and its text stored there. enterButton /
    // escapeButton: the button that Enter / Escape operates (0: none); the
    // Enter button has the focus unless there is a text entry.
    virtual int GenericMessagePopup(const std::string& title, const std::string& text,
                                    const std::string& button1, const std::string& button2,
                                    std::string* entry, int maxEntryLength, int enterButton,
                                    int escapeButton) = 0;
    // FILE_SELECT_*, or negative on error; `path` receives the chosen full path on 1 and 2.
    virtual int FileSelectPopup(const FileSelectRequest& request, std::string& path) = 0;
};

}  // namespace lq
