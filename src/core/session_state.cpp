/*
 * Builds the application object for a screen platform or for a bare event loop, taking the front
 * end's SessionEvents when given, and implements the bounded copy and append into fixed char
 * arrays.
 */
#include "core/session_state.h"

#include <cstring>
#include <string_view>

#include "core/platform.h"

namespace lq {

App::App(Platform& p) : ui(&p), loop(p) {}
App::App(Platform& p, SessionEvents& e) : ui(&p), loop(p), events(&e) {}
App::App(EventLoop& l) : ui(nullptr), loop(l) {}
App::App(EventLoop& l, SessionEvents& e) : ui(nullptr), loop(l), events(&e) {}

void CopyText(char* dst, size_t size, std::string_view src) {
    if (size == 0) return;
    const size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

void AppendText(char* dst, size_t size, std::string_view src) {
    if (size == 0) return;
    // strnlen stops at size-1, so an unterminated buffer counts as full; with size 5 holding
    // "abc", CopyText gets 2 bytes and appends one character plus the terminator.
    const size_t have = strnlen(dst, size - 1);
    CopyText(dst + have, size - have, src);
}

}  // namespace lq
