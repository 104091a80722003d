#include "platform/Process.h"

#include "platform/Files.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <system_error>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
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

    bool listensOn(std::int64_t id, Loopback loopback, std::uint16_t port) override {
        const ULONG family = loopback == Loopback::IPv4 ? AF_INET : AF_INET6;
        std::vector<char> table;
        for (DWORD size = 0;;) {
            const DWORD result =
                GetExtendedTcpTable(table.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
            if (result == NO_ERROR)
                break;
            if (result != ERROR_INSUFFICIENT_BUFFER)
                throw std::system_error(static_cast<int>(result), std::system_category(), "GetExtendedTcpTable");
            table.resize(size);
        }
        const auto holds = [&](const auto& rows) {
            return std::any_of(rows.table, rows.table + rows.dwNumEntries, [&](const auto& row) {
                return row.dwOwningPid == id && ntohs(static_cast<u_short>(row.dwLocalPort)) == port;
            });
        };
        if (table.empty())
            return false;
        if (family == AF_INET)
            return holds(*reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data()));
        return holds(*reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table.data()));
    }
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

std::error_code localPortRefusal(Loopback loopback, std::uint16_t port) {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        return {started, std::system_category()};
    const bool v6 = loopback == Loopback::IPv6;
    const SOCKET probe = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        return v6 && error == WSAEAFNOSUPPORT ? std::error_code() : std::error_code(error, std::system_category());
    }
    int refusal = 0;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            refusal = WSAGetLastError() == WSAEADDRNOTAVAIL ? 0 : WSAGetLastError();
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            refusal = WSAGetLastError();
    }
    closesocket(probe);
    if (refusal == WSAEADDRINUSE)
        return std::make_error_code(std::errc::address_in_use);
    return refusal == 0 ? std::error_code() : std::error_code(refusal, std::system_category());
}

StartLock::StartLock(std::chrono::milliseconds patience) {
    // In the namespace of this logon session: another user's programs cannot hold it.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, toPath("Local\\" + startLockName()).c_str());
    if (!mutex)
        throwLastError("CreateMutex");
    // An abandoned mutex was held by an instance that has ended: it is this start's now.
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
        CloseHandle(mutex);
        throw std::system_error(static_cast<int>(error), std::system_category(), "WaitForSingleObject");
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

StartLock::~StartLock() {
    ReleaseMutex(reinterpret_cast<HANDLE>(handle_));
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void prepareProcess() {
    // A process without a console has no standard handles: writes to them fail without harm, and a file opened
    // later never takes their place. Nor does Windows end a process that writes past a size limit.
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
