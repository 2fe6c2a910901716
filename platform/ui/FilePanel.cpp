/*
 * Both runModal methods clear the last result, then look for an answer queued by scriptNextAnswer,
 * and put up a Qt file dialog only when none waits and a display exists. The queues are shared by
 * all panels of a kind and used first in, first out, one answer per run. File names are stored
 * only on the way to OK, so after Cancel the panel holds none.
 */
#include "platform/ui/FilePanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/qt/QtSupport.h"

#include <QFileDialog>

#include <cstdlib>
#include <deque>
#include <optional>

namespace platform::ui {

namespace {

// One queued answer; the paths count only when ok is true.
struct Scripted {
    bool ok;
    std::vector<std::string> paths;
};

std::deque<Scripted>& saveScript() {
    static std::deque<Scripted> q;
    return q;
}

std::deque<Scripted>& openScript() {
    static std::deque<Scripted> q;
    return q;
}

// Takes the front answer off the queue, so each one serves a single run; nullopt sends the caller
// on to the real dialog.
std::optional<Scripted> nextScripted(std::deque<Scripted>& q) {
    if (q.empty()) return std::nullopt;
    Scripted s = q.front();
    q.pop_front();
    return s;
}

// Nobody could close a modal dialog here, so runModal answers Cancel instead of waiting in exec().
bool headless() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return (p && std::string(p) == "offscreen") || !Application::hasDisplay();
}

}   // namespace

void SavePanel::scriptNextAnswer(bool ok, const std::string& path) { saveScript().push_back({ok, {path}}); }

int SavePanel::runModal(const std::string& directory, const std::string& file) {
    filename_.clear();
    std::string chosen;
    if (auto s = nextScripted(saveScript())) {
        if (!s->ok) return Cancel;
        chosen = s->paths.empty() ? std::string() : s->paths.front();
    } else {
        if (headless()) return Cancel;
        detail::ensureApplication();
        QFileDialog dialog(nullptr, detail::qs(title_));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (!directory.empty()) dialog.setDirectory(detail::qs(directory));
        if (!file.empty()) dialog.selectFile(detail::qs(file));
        if (!requiredType_.empty()) dialog.setDefaultSuffix(detail::qs(requiredType_));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return Cancel;
        chosen = detail::str(dialog.selectedFiles().front());
    }
    // Also catches a scripted OK with no path: it counts as Cancel, and no suffix is added to an
    // empty name.
    if (chosen.empty()) return Cancel;
    // Checked for scripted and dialog names alike. With type "txt", "notes" becomes "notes.txt"
    // and "notes.txt" stays. The length test comes first because the subtraction is unsigned and
    // would wrap for a name shorter than the suffix.
    if (!requiredType_.empty()) {
        std::string suffix = "." + requiredType_;
        if (chosen.size() < suffix.size() || chosen.compare(chosen.size() - suffix.size(), suffix.size(), suffix) != 0)
            chosen += suffix;
    }
    filename_ = chosen;
    return OK;
}

void OpenPanel::scriptNextAnswer(bool ok, const std::vector<std::string>& paths) {
    openScript().push_back({ok, paths});
}

namespace {
OpenPanel::Run& lastOpenRun() {
    static OpenPanel::Run run;
    return run;
}
}   // namespace

OpenPanel::Run OpenPanel::lastRun() { return lastOpenRun(); }

int OpenPanel::runModal(const std::string& directory, const std::vector<std::string>& fileTypes,
                        const std::string& file) {
    filenames_.clear();
    // Recorded before any return, so lastRun() also tells of runs that were cancelled or had no
    // display.
    lastOpenRun() = Run{directory, file, fileTypes, files_, directories_, multiple_};
    if (auto s = nextScripted(openScript())) {
        if (!s->ok) return Cancel;
        filenames_ = s->paths;
        return filenames_.empty() ? Cancel : OK;
    }
    if (headless()) return Cancel;
    detail::ensureApplication();
    QFileDialog dialog(nullptr, detail::qs(title_));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!directory.empty()) dialog.setDirectory(detail::qs(directory));
    if (!file.empty()) dialog.selectFile(detail::qs(file));
    if (directories_ && !files_)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(multiple_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!fileTypes.empty()) {
        QStringList patterns;
        for (const auto& t : fileTypes) patterns << "*." + detail::qs(t);
        // Joined into one filter, so files of all the types show together: {"png", "gif"} gives
        // "*.png *.gif".
        dialog.setNameFilter(patterns.join(' '));
    }
    if (dialog.exec() != QDialog::Accepted) return Cancel;
    for (const QString& f : dialog.selectedFiles()) filenames_.push_back(detail::str(f));
    return filenames_.empty() ? Cancel : OK;
}

}   // namespace platform::ui
