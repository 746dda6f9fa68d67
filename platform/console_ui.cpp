/*
 * Answers the program's dialogs without a user, from presets or defaults, and writes messages and
 * progress to one stream. progressShown_ records whether an unfinished progress line stands on the
 * terminal, so that a message or the end of a task erases it first.
 */
#include "console_ui.h"

#include <unistd.h>

namespace kervano {

ConsoleUi::ConsoleUi(std::FILE* out) : out_(out), showProgress_(::isatty(::fileno(out)) == 1) {}

int ConsoleUi::messageBox(const std::string& text, int boxStyle, const std::string& title) {
    if (progressShown_) {
        std::fputs("\r\033[K", out_);
        progressShown_ = false;
    }
    // Multi-line messages end with a line feed of their own; print each box as one block.
    std::string body = text;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    // The low three bits hold the button set: 3 is Yes/No/Cancel and 4 is Yes/No. A style of 36
    // gives 36 & 7 = 4, a question; any other set skips the preset and prints no answer.
    const int buttons = boxStyle & 7;
    const bool question = buttons == 3 || buttons == 4;
    const int reply = (question && questionAnswer_) ? *questionAnswer_ : defaultAnswer(boxStyle);
    // Nobody answers in batch: say which answer was taken.
    const char* taken = !question ? "" : reply == answer::Yes ? " [Yes]" : reply == answer::No ? " [No]" : " [Cancel]";
    std::fprintf(out_, "%s: %s%s\n", title.c_str(), body.c_str(), taken);
    std::fflush(out_);
    return reply;
}

std::optional<std::string> ConsoleUi::saveAs(const std::string&, const std::string&) { return savePath_; }

std::optional<std::string> ConsoleUi::inputText(const InputDialog& dialog) {
    if (inputText_ && !dialog.accepts(*inputText_)) return std::nullopt;
    return inputText_;
}

void ConsoleUi::progress(const std::string& task, long done, long total) {
    if (!showProgress_) return;
    // A negative count ends the task early and wipes its line.
    if (done < 0) {
        if (progressShown_) std::fputs("\r\033[K", out_);
        progressShown_ = false;
        std::fflush(out_);
        return;
    }
    if (total > 0)
        std::fprintf(out_, "\r\033[K%s: %ld/%ld", task.c_str(), done, total);
    else if (done > 0)
        std::fprintf(out_, "\r\033[K%s: %ld", task.c_str(), done);
    else
        std::fprintf(out_, "\r\033[K%s...", task.c_str());
    progressShown_ = true;
    // At 10 of 10 the line is erased as soon as it is drawn, leaving the cursor on a clear line.
    if (total > 0 && done >= total) {
        std::fputs("\r\033[K", out_);
        progressShown_ = false;
    }
    std::fflush(out_);
}

}  // namespace kervano
