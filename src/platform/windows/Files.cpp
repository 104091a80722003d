#include "platform/Files.h"
#include "platform/Reading.h"
#include "platform/Rewrite.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <random>
#include <system_error>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
/// Rights in a folder that let their holder put another file or link in place of one of its entries.
constexpr DWORD CHANGES_ENTRIES =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct LocalFreed {
    void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreed>;

/// The process's user, and the owner that it gives what it creates (the administrators' group when elevated).
std::vector<std::vector<unsigned char>> ownSids() {
    std::vector<std::vector<unsigned char>> sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return sids;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<unsigned char> information(size);
        if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size))
            continue;
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
        const auto* bytes = static_cast<const unsigned char*>(sid);
        sids.emplace_back(bytes, bytes + GetLengthSid(sid));
    }
    CloseHandle(token);
    return sids;
}

bool isOwnSid(PSID sid) {
    for (std::vector<unsigned char>& own : ownSids()) {
        if (EqualSid(sid, own.data()))
            return true;
    }
    return false;
}

/// The system and the administrators may change anything anyway.
bool isTrustedSid(PSID sid) {
    return isOwnSid(sid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerSid);
}

/// A name of the file's own, followed by a dot and random letters, that nothing has: neither a file nor a link is
/// ever opened in its place.
HANDLE createTemporary(const std::filesystem::path& target, std::wstring& name) {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, rewrite::SUFFIX_LETTERS.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target.wstring() + L".";
        for (std::size_t i = 0; i < rewrite::SUFFIX_LENGTH; ++i)
            name += static_cast<wchar_t>(rewrite::SUFFIX_LETTERS[letter(random)]);
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE ||
            (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

struct HandleClosed {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClosed>;

/// Opens folders too, and pipes and devices without waiting on them. Null when the path cannot be opened.
Handle openToRead(const std::filesystem::path& path, DWORD access) {
    const HANDLE file = CreateFileW(path.c_str(), access, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return Handle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

/// Null for a file on a disk.
const char* kindOf(HANDLE file) {
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(file, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return "a folder";
        return nullptr;
    }
    case FILE_TYPE_PIPE:
        return "a pipe";
    case FILE_TYPE_CHAR:
        return "a device";
    default:
        return "no regular file";
    }
}

} // namespace

namespace rewrite {

bool othersMayChange(const std::filesystem::path& link) noexcept {
    PSID owner = nullptr;
    PACL rights = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(link.parent_path().c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &rights, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return true;
    const SecurityDescriptor held(descriptor);
    // No list of rights at all gives every right to everyone.
    if (!rights || !owner || !isTrustedSid(owner))
        return true;
    for (DWORD index = 0; index < rights->AceCount; ++index) {
        ACE_HEADER* entry = nullptr;
        if (!GetAce(rights, index, reinterpret_cast<void**>(&entry)))
            return true;
        if (entry->AceType != ACCESS_ALLOWED_ACE_TYPE || (entry->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & CHANGES_ENTRIES) != 0 && !isTrustedSid(const_cast<DWORD*>(&allowed->SidStart)))
            return true;
    }
    return false;
}

bool isOwnFile(const std::filesystem::path& file) noexcept {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const SecurityDescriptor held(descriptor);
    return owner && isOwnSid(owner);
}

} // namespace rewrite

void requireRegularFile(const std::filesystem::path& path, Missing missing) {
    // As the loader would; else neither reading nor writing, for a file that another handle holds without sharing.
    Handle file = openToRead(path, GENERIC_READ);
    if (!file)
        file = openToRead(path, 0);
    if (file)
        reading::requireRegularFile(file.get(), path);
    else if (const DWORD error = GetLastError();
             (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && missing == Missing::REFUSED)
        reading::refuseMissing(path);
}

namespace reading {

void requireRegularFile(void* file, const std::filesystem::path& path) {
    if (const char* kind = kindOf(file))
        refuseNonFile(path, kind);
}

} // namespace reading

std::string readFile(const std::filesystem::path& path, std::size_t limit) {
    const Handle file = openToRead(path, GENERIC_READ);
    if (!file) {
        const auto error = static_cast<int>(GetLastError());
        requireRegularFile(path);
        throw std::system_error(error, std::system_category(), "cannot read " + toUtf8(path));
    }
    reading::requireRegularFile(file.get(), path);
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && static_cast<std::uint64_t>(size.QuadPart) > limit)
        reading::refuseTooLarge(path, limit);

    std::string content;
    char block[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), block, sizeof block, &count, nullptr))
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot read " + toUtf8(path));
        if (count == 0)
            return content;
        // A file that grows while it is read.
        if (count > limit - content.size())
            reading::refuseTooLarge(path, limit);
        content.append(block, count);
    }
}

std::FILE* openForReading(const std::filesystem::path& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* const stream = _fdopen(descriptor, "rb");
    if (!stream)
        _close(descriptor);
    return stream;
}

std::optional<std::uint64_t> fileIdentity(const std::filesystem::path& path) {
    // Neither reading nor writing: it takes a file that another handle holds without sharing.
    const HANDLE file =
        CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
}

void replaceFile(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path target = rewrite::targetOf(path);
    std::wstring temporary;
    const HANDLE file = createTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot write " + toUtf8(path));

    DWORD written = 0;
    const bool flushed = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                         written == content.size() && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);

    if (flushed) {
        // ReplaceFile keeps the old file's access rights, but needs an old file.
        const bool existed = pathExists(target);
        if (existed ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)
                    : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return;
        error = GetLastError();
        // Some failures of ReplaceFile remove the old file first: the temporary one is then the only copy, and
        // stays. Whether they did is told by the file, not by the error's code.
        if (existed && !pathExists(target)) {
            if (MoveFileW(temporary.c_str(), target.c_str()))
                return;
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot write " + toUtf8(path) + ", whose new content is in " + toUtf8(temporary));
        }
    }
    DeleteFileW(temporary.c_str());
    throw std::system_error(static_cast<int>(error), std::system_category(), "cannot write " + toUtf8(path));
}

} // namespace platform
