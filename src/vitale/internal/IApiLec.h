#pragma once

#include "vitale/internal/structures/InfosLecteur.h"

#include <array>

namespace vitale::internal {

/// The C forms of the library's parameters.
namespace native {
using Text = const char*;
using Area = char*;
using Int = std::int32_t;
using Cell = std::int32_t*;
using Readers = InfosLecteur*;
} // namespace native

/// An exported function of the reader library with its C parameters; each answers a C `long`.
template <class... Parameters>
struct EntryPoint {
    using Function = long (*)(Parameters...);
    const char* name;
};

/// An entry point, named once.
// clang-format off
#define API_LEC_ENTRY_POINT(name, ...) static constexpr EntryPoint<__VA_ARGS__> name{#name}
// clang-format on

/// The functions of the reader library that the agent calls, each declared here and nowhere else: JNApiLec::call
/// takes one of them with arguments of the agent's own types.
struct IApiLec {
    using Text = native::Text;
    using Area = native::Area;
    using Int = native::Int;
    using Cell = native::Cell;

    using ReaderTable = std::array<InfosLecteur, 4>;
    /// The wait for a card, in the library's own unit.
    static constexpr std::int32_t TEMP_ATTENTE = 1;

    API_LEC_ENTRY_POINT(Lec_ListeLecteurs, Text, native::Readers, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_InitLecteurs, Text, Text, Text, Cell);
    API_LEC_ENTRY_POINT(Lec_OuvertureSessionCPS, Text, Text, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_OuvertureSessionVitale, Text, Text, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_IntroductionMstCPS, Int, Int, Area, Area, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_ControleCPS, Int, Text, Area, Area, Area, Area, Area, Cell);
    API_LEC_ENTRY_POINT(Lec_IntroductionMstVitale, Int, Int, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_LectureVitale, Int, Int, Area, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_LectureVitaleDonneesIdentification, Int, Area, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_FermetureSessionCPS, Int, Cell);
    API_LEC_ENTRY_POINT(Lec_FermetureSessionVitale, Int, Cell);
    API_LEC_ENTRY_POINT(Lec_InformationsAPI, Text, Cell, Area, Cell);
    API_LEC_ENTRY_POINT(Lec_Dictionnaire, Text, Int, Text, Text, Area, Cell, Cell);
};

#undef API_LEC_ENTRY_POINT

} // namespace vitale::internal
