#pragma once

#include "vitale/internal/structures/InfosLecteur.h"

#include <array>
#include <cstddef>

namespace vitale::internal {

/// The C forms of the library's parameters.
namespace native {
using Text = const char*;
using Area = char*;
using Int = std::int32_t;
using Cell = std::int32_t*;
/// Reader records in InfosLecteur's layout, handed over as bytes like every output area.
using Readers = char*;

/// An output area of which the library fills as many bytes as it leaves in the cell of argument `Index` (from 0).
template <std::size_t Index>
struct AreaSizedBy {
    static constexpr std::size_t CELL = Index;
};
/// Reader records, as many as the library leaves in the cell of argument `Index` (from 0).
template <std::size_t Index>
struct ReadersCountedBy {
    static constexpr std::size_t CELL = Index;
};

/// The C type of a parameter.
template <class Parameter>
struct CForm {
    using Type = Parameter;
};
template <std::size_t Index>
struct CForm<AreaSizedBy<Index>> {
    using Type = Area;
};
template <std::size_t Index>
struct CForm<ReadersCountedBy<Index>> {
    using Type = Readers;
};
} // namespace native

/// An exported function of the reader library with its parameters; each answers a C `long`.
template <class... Parameters>
struct EntryPoint {
    using Function = long (*)(typename native::CForm<Parameters>::Type...);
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
    template <std::size_t Index>
    using AreaSizedBy = native::AreaSizedBy<Index>;
    template <std::size_t Index>
    using ReadersCountedBy = native::ReadersCountedBy<Index>;

    using ReaderTable = std::array<InfosLecteur, 4>;
    /// The wait for a card, in the library's own unit.
    static constexpr std::int32_t TEMP_ATTENTE = 1;

    API_LEC_ENTRY_POINT(Lec_ListeLecteurs, Text, ReadersCountedBy<2>, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_InitLecteurs, Text, Text, Text, Cell);
    API_LEC_ENTRY_POINT(Lec_OuvertureSessionCPS, Text, Text, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_OuvertureSessionVitale, Text, Text, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_IntroductionMstCPS, Int, Int, Area, Area, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_ControleCPS, Int, Text, Area, Area, Area, Area, Area, Cell);
    API_LEC_ENTRY_POINT(Lec_IntroductionMstVitale, Int, Int, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_LectureVitale, Int, Int, AreaSizedBy<3>, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_LectureVitaleDonneesIdentification, Int, AreaSizedBy<2>, Cell, Cell);
    API_LEC_ENTRY_POINT(Lec_FermetureSessionCPS, Int, Cell);
    API_LEC_ENTRY_POINT(Lec_FermetureSessionVitale, Int, Cell);
    API_LEC_ENTRY_POINT(Lec_InformationsAPI, Text, Cell, AreaSizedBy<1>, Cell);
    API_LEC_ENTRY_POINT(Lec_Dictionnaire, Text, Int, Text, Text, AreaSizedBy<5>, Cell, Cell);
};

#undef API_LEC_ENTRY_POINT

} // namespace vitale::internal
