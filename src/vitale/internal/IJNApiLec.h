#pragma once

#include "platform/SharedLibrary.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/structures/InfosLecteur.h"

namespace vitale::internal {

/// The C entry points of a loaded reader library; IApiLec names their arguments.
struct IJNApiLec {
    /// A missing function fails when it is called, so that an old library can still tell its version.
    template <class... Arguments>
    class EntryPoint {
    public:
        EntryPoint(const platform::SharedLibrary& library, const char* name)
            : name_(name), function_(library.function<long (*)(Arguments...)>(name)) {}

        /// Only the low 16 bits of the result mean anything.
        std::int16_t operator()(Arguments... arguments) const {
            if (!function_) {
                throw VitaleException(std::string("Fonction absente de la librairie api_lec - ") + name_,
                                      model::CodeErreur::ERR_INCONNUE);
            }
            return static_cast<std::int16_t>(function_(arguments...));
        }

    private:
        const char* name_;
        long (*function_)(Arguments...);
    };

    using Text = const char*;
    using Area = char*;
    using Int = std::int32_t;
    using Cell = std::int32_t*;

    platform::SharedLibrary library;
    EntryPoint<Text, InfosLecteur*, Cell, Cell> Lec_ListeLecteurs{library, "Lec_ListeLecteurs"};
    EntryPoint<Text, Text, Text, Cell> Lec_InitLecteurs{library, "Lec_InitLecteurs"};
    EntryPoint<Text, Text, Cell, Cell> Lec_OuvertureSessionCPS{library, "Lec_OuvertureSessionCPS"};
    EntryPoint<Text, Text, Cell, Cell> Lec_OuvertureSessionVitale{library, "Lec_OuvertureSessionVitale"};
    EntryPoint<Int, Int, Area, Area, Cell, Cell> Lec_IntroductionMstCPS{library, "Lec_IntroductionMstCPS"};
    EntryPoint<Int, Text, Area, Area, Area, Area, Area, Cell> Lec_ControleCPS{library, "Lec_ControleCPS"};
    EntryPoint<Int, Int, Cell, Cell> Lec_IntroductionMstVitale{library, "Lec_IntroductionMstVitale"};
    EntryPoint<Int, Int, Area, Cell, Cell> Lec_LectureVitale{library, "Lec_LectureVitale"};
    EntryPoint<Int, Area, Cell, Cell> Lec_LectureVitaleDonneesIdentification{library,
                                                                             "Lec_LectureVitaleDonneesIdentification"};
    EntryPoint<Int, Cell> Lec_FermetureSessionCPS{library, "Lec_FermetureSessionCPS"};
    EntryPoint<Int, Cell> Lec_FermetureSessionVitale{library, "Lec_FermetureSessionVitale"};
    EntryPoint<Text, Cell, Area, Cell> Lec_InformationsAPI{library, "Lec_InformationsAPI"};
    EntryPoint<Text, Int, Text, Text, Area, Cell, Cell> Lec_Dictionnaire{library, "Lec_Dictionnaire"};
};

} // namespace vitale::internal
