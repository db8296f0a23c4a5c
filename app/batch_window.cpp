/*
 * Implements the job window for batch runs as lines written to a stream, each flushed at once.
 * Messages and errors are counted for the exit code. confirmBurn prints the chosen answer text and
 * declines. Status lines are thinned and passed to BatchProgress, whose progress lines come back
 * through print.
 */
#include "batch_window.h"

#include <QCoreApplication>
#include <QDateTime>

namespace slidora {

BatchWindow::BatchWindow(std::FILE* out, std::string presentation, std::string mode, std::string aspect)
    : out_(out),
      presentation_(std::move(presentation)),
      mode_(std::move(mode)),
      aspect_(std::move(aspect)),
      progress_([this](const std::string& line) { print(line); }) {}

void BatchWindow::print(const std::string& line) {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void BatchWindow::showMessage(const std::string& text) {
    print("Message: " + text);
    ++messages_;
}

void BatchWindow::showError(const std::string& text) {
    print("Error: " + text);
    ++messages_;
}

bool BatchWindow::confirmBurn(const std::string& text) {
    print("Question: " + text + " -> " + burnAnswer_);
    // Always false, so a batch run never starts a burn.
    return false;
}

void BatchWindow::showNote(const std::string& text) {
    print("Note: " + text);
}

void BatchWindow::processEvents() {
    // The recording window and the tools' output still run on the event loop.
    QCoreApplication::processEvents();
}

void BatchWindow::reportStatus(const std::string& text) {
    // A run of counters of one kind ("Frame: 12, ...") at most once a second.
    const std::string word = text.substr(0, text.find(' '));
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const bool counter = !word.empty() && word.back() == ':';
    // "Frame: 12" followed 400 ms later by "Frame: 13" drops the second line, which then also
    // skips the progress tracker. A different word, or a word without ':', is always printed.
    if (counter && word == lastStatusWord_ && now - lastStatusPrinted_ < 1000) {
        return;
    }
    lastStatusWord_ = word;
    lastStatusPrinted_ = now;
    print("== " + text);
    progress_.status(text);
}

}  // namespace slidora
