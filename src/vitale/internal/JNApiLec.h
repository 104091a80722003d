#pragma once

#include "support/Secret.h"
#include "vitale/internal/Charsets.h"
#include "vitale/internal/IJNApiLec.h"
#include "vitale/internal/output/ByteArray.h"

#include <mutex>
#include <optional>

namespace vitale::internal {

/// The module folder, which gets the final separator that it lacks.
struct ModuleFolder {
    std::string_view path;
};

/// Bytes that came from the library and go back to it as they are: a reader name (CardReaderInfo::resource).
struct LibraryBytes {
    std::optional<std::string_view> bytes;
};

/// An output that the library fills up to the length it reports in a cell; the length is clamped to the output.
template <class Output>
struct UpTo {
    Output& output;
    std::int32_t& length;
};

template <class Output>
UpTo<Output> upTo(Output& output, std::int32_t& length) {
    return {output, length};
}

/// The C form of one argument for the length of one call, chosen by the parameter and built from the argument's type.
template <class Parameter>
class Native;

template <>
class Native<native::Int> {
public:
    explicit Native(std::int32_t value) : value_(value) {}
    operator native::Int() const { return value_; }

private:
    std::int32_t value_;
};

template <>
class Native<native::Cell> {
public:
    explicit Native(std::int32_t& cell) : cell_(&cell) {}
    operator native::Cell() const { return cell_; }

private:
    std::int32_t* cell_;
};

/// In the library's encoding and ended by a NUL; a null pointer for an absent text. Wiped afterwards, as it may be a
/// PIN.
template <>
class Native<native::Text> {
public:
    /// From UTF-8.
    explicit Native(std::string_view text) : bytes_(encodeWindows1252(text)) {}
    explicit Native(const support::Secret& secret) : Native(secret.reveal()) {}
    template <class Optional>
    requires std::same_as<Optional, support::Text>
    explicit Native(const Optional& text) {
        if (text)
            bytes_ = encodeWindows1252(*text);
    }
    explicit Native(LibraryBytes bytes);
    explicit Native(ModuleFolder folder);
    Native(const Native&) = delete;
    ~Native() { support::wipe(bytes_.data(), bytes_.size()); }

    operator native::Text() const { return bytes_.empty() ? nullptr : bytes_.data(); }

private:
    std::vector<char> bytes_;
};

/// Zero-filled memory, then copied to the output: whole, or up to the reported length.
template <>
class Native<native::Area> {
public:
    explicit Native(ByteArray& output) : Native(output, nullptr) {}
    explicit Native(UpTo<ByteArray> output) : Native(output.output, &output.length) {}
    Native(const Native&) = delete;
    ~Native();

    operator native::Area() { return memory_.data(); }

private:
    Native(ByteArray& output, std::int32_t* length);

    // The library is not told the size of a fixed field, and may end a full one with a NUL.
    static constexpr std::size_t MARGIN = 64;

    ByteArray& output_;
    std::int32_t* length_;
    std::vector<char> memory_;
};

/// Zero-filled records, of which the first ones are copied to the table and the count clamped to it.
template <>
class Native<native::Readers> {
public:
    explicit Native(UpTo<IApiLec::ReaderTable> table) : table_(table) {}
    Native(const Native&) = delete;
    ~Native();

    operator native::Readers() { return area_.data(); }

private:
    // The call takes no capacity: a library that found more readers than it may report must not write past the area.
    std::array<InfosLecteur, 32> area_{};
    UpTo<IApiLec::ReaderTable> table_;
};

/// The access object: calls the reader library, which is not thread-safe, one function at a time, and loads it at the
/// first call. A library that cannot be loaded or a function that it lacks throws VitaleException.
class JNApiLec {
public:
    /// The entry point with the C forms of the arguments, and its result's low 16 bits, the only ones that mean
    /// anything.
    template <class... Parameters, class... Arguments>
    std::int16_t call(const EntryPoint<Parameters...>& entry, Arguments&&... arguments) {
        static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument for each parameter");
        const std::lock_guard lock(mutex_);
        const auto function = getInstance().function(entry);
        // The C forms last until the library has returned: then outputs are copied back and texts wiped.
        return static_cast<std::int16_t>(function(Native<Parameters>(std::forward<Arguments>(arguments))...));
    }

private:
    /// Needs the lock.
    const IJNApiLec& getInstance();

    std::mutex mutex_;
    std::optional<IJNApiLec> binding_;
};

} // namespace vitale::internal
