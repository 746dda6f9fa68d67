/*
 * Holds the user interface and system service in use as two plain pointers, where null means the
 * built-in console or real system. ui() and sys() look at them on each call, so a replacement
 * takes effect at once. The pointers own nothing: an installed service must outlive its use. The
 * rest is default behaviour for services that do not override it.
 */
#include "services.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "console_ui.h"

namespace kervano {
namespace {

UiService* gUi = nullptr;
SystemService* gSystem = nullptr;

// Built at the first call, so a program that installs its own interface before asking for one need
// not construct the console.
ConsoleUi& consoleUi() {
    static ConsoleUi console;
    return console;
}

RealSystem& realSystem() {
    static RealSystem system;
    return system;
}

}  // namespace

void UiService::showStatus(const std::string&) {}

std::optional<SaveChoice> UiService::saveReport(const std::string& title, const std::string& defaultExtension) {
    const auto path = saveAs(title, defaultExtension);
    if (!path) return std::nullopt;
    return SaveChoice{*path, false};
}

std::optional<FormAnswers> UiService::form(const FormDialog& dialog) {
    FormAnswers answers;
    for (const FormField& field : dialog.fields) {
        InputDialog asked{dialog.name, field.label, field.initialText,
                          [&field](const std::string& text) { return field.accepts(text); }};
        const auto text = inputText(asked);
        // The answer is checked again here, whatever the dialog let through. One closed or
        // unacceptable field drops the answers already given, so a caller gets all fields or none.
        if (!text || !field.accepts(*text)) return std::nullopt;
        answers.push_back(*text);
    }
    return answers;
}

bool UiService::cancelRequested() { return false; }

int defaultAnswer(int boxStyle) {
    // The low three bits hold the buttons; icon and default button lie above them. For 4 + 32 +
    // 256 = 292 the mask leaves 4 and the second button is the default, so the answer is No.
    const int buttons = boxStyle & 7;
    const bool second = (boxStyle & style::DefaultButton2) != 0;
    switch (buttons) {
        case 1: return second ? answer::Cancel : answer::Ok;  // OK / Cancel
        case 4: return second ? answer::No : answer::Yes;     // Yes / No
        case 3: return second ? answer::No : answer::Yes;     // Yes / No / Cancel
        default: return answer::Ok;
    }
}

UiService& ui() { return gUi ? *gUi : consoleUi(); }
SystemService& sys() { return gSystem ? *gSystem : realSystem(); }
void setUi(UiService* service) { gUi = service; }
void setSystem(SystemService* service) { gSystem = service; }

// A null argument leaves that service as it is. Both earlier pointers are saved regardless, so
// nested scopes must end in reverse order.
ScopedServices::ScopedServices(UiService* uiService, SystemService* systemService)
    : previousUi_(gUi), previousSystem_(gSystem) {
    if (uiService) gUi = uiService;
    if (systemService) gSystem = systemService;
}

ScopedServices::~ScopedServices() {
    gUi = previousUi_;
    gSystem = previousSystem_;
}

int OnceEachMessage::messageBox(const std::string& text, int boxStyle, const std::string& title) {
    // Text, style and title together are the key: the same text under another title is shown
    // again.
    const auto [it, added] = answers_.try_emplace({text, boxStyle, title}, 0);
    if (added) it->second = ForwardingUi::messageBox(text, boxStyle, title);
    return it->second;
}

long SystemService::writeFile(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

std::string RealSystem::tempFolder() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    // Also keeps the string from being empty, which back() below needs.
    if (ec || dir.empty()) dir = "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

TimeOfDay RealSystem::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string RealSystem::currentFolder() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    return ec ? std::string(".") : dir.string();
}

}  // namespace kervano
