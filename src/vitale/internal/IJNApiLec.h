#pragma once

#include "platform/SharedLibrary.h"
#include "vitale/internal/IApiLec.h"

#include <vector>

namespace vitale::internal {

/// A loaded reader library and the entry points found in it so far. Not thread-safe.
class IJNApiLec {
public:
    explicit IJNApiLec(platform::SharedLibrary library) : library_(library) {}

    /// A missing function fails when it is called, so that an old library can still tell its version: throws
    /// VitaleException.
    template <class... Parameters>
    typename EntryPoint<Parameters...>::Function function(const EntryPoint<Parameters...>& entry) const {
        return reinterpret_cast<typename EntryPoint<Parameters...>::Function>(symbol(entry.name));
    }

private:
    using Symbol = void (*)();
    /// Looked up in the library once for each name: a read makes some thirty calls.
    Symbol symbol(const char* name) const;

    platform::SharedLibrary library_;
    /// By the address of the name, which stays the same for an entry point; a dozen at most.
    mutable std::vector<std::pair<const char*, Symbol>> found_;
};

} // namespace vitale::internal
