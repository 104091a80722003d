#pragma once

#include "platform/System.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/IJNApiLec.h"

namespace vitale::internal {

/// Where the reader library and its settings are on each system.
struct SystemUtils {
    /// The configured library, for the whole process. Set at start-up, before the first library call.
    static void setPath(std::string path);
    /// The configured library, with the system's extension when it has none, or else the system's default.
    static std::string getLibPath(const platform::OperatingSystem& system = platform::OperatingSystem::current());
    /// The default folder of the settings and the tables. Throws VitaleException on a system that has none.
    static std::string getModulePath(const platform::OperatingSystem& system = platform::OperatingSystem::current());
    /// The folder that a configured settings path stands for: a path with a dot is taken as naming the file.
    static std::string toModulePath(const std::string& iniFilePath,
                                    const platform::OperatingSystem& system = platform::OperatingSystem::current());

    /// Loads the library at getLibPath. Throws VitaleException.
    static IJNApiLec declarationInstance();
};

} // namespace vitale::internal
