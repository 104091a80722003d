#pragma once

#include "support/Mutex.h"
#include "support/Secret.h"
#include "vitale/internal/Charsets.h"
#include "vitale/internal/IJNApiLec.h"
#include "vitale/internal/output/ByteArray.h"

#include <optional>
#include <tuple>
#include <type_traits>

namespace vitale::internal {

/// The module folder, which gets the final separator that it lacks.
struct ModuleFolder {
    std::string_view path;
};

/// Bytes that came from the library and go back to it as they are: a reader name (CardReaderInfo::resource).
struct LibraryBytes {
    std::optional<std::string_view> bytes;
};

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
    std::int32_t& value() const { return *cell_; }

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

/// Zero-filled memory for an output, copied to it after the call.
class OutputArea {
public:
    explicit OutputArea(ByteArray& output);
    OutputArea(const OutputArea&) = delete;

    operator native::Area() { return memory_.data(); }
    /// The whole output.
    void copyBack();
    /// As many bytes as the library reports, the report clamped to the output.
    void copyBack(std::int32_t& reported);

private:
    // The library is not told the size of a fixed field, and may end a full one with a NUL.
    static constexpr std::size_t MARGIN = 64;

    ByteArray& output_;
    std::vector<char> memory_;
};

template <>
class Native<native::Area> : public OutputArea {
    using OutputArea::OutputArea;
};

template <std::size_t Index>
class Native<native::AreaSizedBy<Index>> : public OutputArea {
    using OutputArea::OutputArea;
};

/// Zero-filled records, of which the first ones are copied to the table after the call.
class ReaderArea {
public:
    explicit ReaderArea(IApiLec::ReaderTable& table) : table_(table) {}
    ReaderArea(const ReaderArea&) = delete;

    operator native::Readers() { return reinterpret_cast<char*>(area_.data()); }
    /// As many records as the library counts, the count clamped to the table.
    void copyBack(std::int32_t& count);

private:
    // The call takes no capacity: a library that found more readers than it may report must not write past the area.
    std::array<InfosLecteur, 32> area_{};
    IApiLec::ReaderTable& table_;
};

template <std::size_t Index>
class Native<native::ReadersCountedBy<Index>> : public ReaderArea {
    using ReaderArea::ReaderArea;
};

/// What an argument takes back from the library once it has returned: an output its bytes, as many as the cell that
/// the parameter names reports; nothing for the others.
template <class Parameter, class... All>
void copyBack(Native<Parameter>& argument, std::tuple<Native<All>...>& all) {
    if constexpr (std::is_same_v<Parameter, native::Area>) {
        argument.copyBack();
    } else if constexpr (requires { Parameter::CELL; }) {
        auto& cell = std::get<Parameter::CELL>(all);
        static_assert(std::is_same_v<std::remove_reference_t<decltype(cell)>, Native<native::Cell>>,
                      "the size of an output is an integer cell");
        argument.copyBack(cell.value());
    }
}

/// The access object: calls the reader library, which is not thread-safe, one function at a time, and loads it at the
/// first call. A library that cannot be loaded or a function that it lacks throws VitaleException.
class JNApiLec {
public:
    /// The entry point with the C forms of the arguments, and its result's low 16 bits, the only ones that mean
    /// anything.
    template <class... Parameters, class... Arguments>
    std::int16_t call(const EntryPoint<Parameters...>& entry, Arguments&&... arguments) EXCLUDES(mutex_) {
        static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument for each parameter");
        const support::MutexLock lock(mutex_);
        // Convert: the C form of each argument. Texts are wiped when these go, whatever happens.
        std::tuple<Native<Parameters>...> natives{std::forward<Arguments>(arguments)...};
        // Call.
        const auto function = getInstance().function(entry);
        const long result = std::apply([&](auto&... each) { return function(each...); }, natives);
        // Copy back the outputs.
        std::apply([&](auto&... each) { (copyBack(each, natives), ...); }, natives);
        return static_cast<std::int16_t>(result);
    }

private:
    const IJNApiLec& getInstance() REQUIRES(mutex_);

    support::Mutex mutex_;
    std::optional<IJNApiLec> binding_ GUARDED_BY(mutex_);
};

} // namespace vitale::internal
