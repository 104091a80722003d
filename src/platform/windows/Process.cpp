#include "platform/Process.h"

#include "platform/Files.h"

#include <memory>
#include <sstream>
#include <system_error>
#include <windows.h>

#include <shellapi.h>

namespace platform {
namespace {

using Handle = std::unique_ptr<void, decltype(&CloseHandle)>;

[[noreturn]] void throwLastError(const char* what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

/// By full path, so that a program of the same name in the working folder is never run instead.
Handle startSystemTool(const char* name, const std::string& arguments, HANDLE output = nullptr) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    const std::filesystem::path program = std::filesystem::path(folder) / (std::string(name) + ".exe");
    std::wstring commandLine = toPath(name + (' ' + arguments)).wstring();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        throwLastError(name);
    CloseHandle(process.hThread);
    return {process.hProcess, &CloseHandle};
}

class TaskList final : public ProcessTable {
public:
    std::int64_t currentId() override { return GetCurrentProcessId(); }

    std::vector<std::string> list(const std::string& imageName) override {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE ends[2];
        if (!CreatePipe(&ends[0], &ends[1], &inherited, 0))
            throwLastError("CreatePipe");
        const Handle reading(ends[0], &CloseHandle);
        Handle writing(ends[1], &CloseHandle);
        const Handle process = startSystemTool("tasklist", "/FI \"IMAGENAME eq " + imageName + '"', writing.get());
        writing.reset();

        std::stringstream output;
        char block[4096];
        for (DWORD size = 0; ReadFile(reading.get(), block, sizeof block, &size, nullptr);)
            output.write(block, size);
        WaitForSingleObject(process.get(), INFINITE);

        std::vector<std::string> lines;
        for (std::string line; std::getline(output, line);)
            lines.push_back(line.substr(0, line.find('\r')));
        return lines;
    }

    void terminate(std::int64_t id) override { startSystemTool("taskkill", "/PID " + std::to_string(id) + " /F"); }
};

std::function<void()> terminationHandler;

BOOL WINAPI onConsoleEvent(DWORD) {
    terminationHandler();
    // Windows ends the process as soon as this returns: leave the orderly stop the time to run.
    Sleep(3000);
    return FALSE;
}

} // namespace

ProcessTable& ProcessTable::system() {
    static TaskList table;
    return table;
}

std::vector<std::string> launchArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void onTerminationRequest(std::function<void()> handler) {
    terminationHandler = std::move(handler);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace platform
