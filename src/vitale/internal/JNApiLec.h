#pragma once

#include "vitale/internal/IApiLec.h"
#include "vitale/internal/IJNApiLec.h"

#include <mutex>

namespace vitale::internal {

/// Calls the reader library, which is not thread-safe, one function at a time. It is loaded by the first call.
class JNApiLec final : public IApiLec {
public:
    std::int16_t Lec_ListeLecteurs(std::string_view, ReaderTable&, std::int32_t&, std::int32_t&) override;
    std::int16_t Lec_InitLecteurs(std::string_view, const support::Text&, const support::Text&, std::int32_t&) override;
    std::int16_t Lec_OuvertureSessionCPS(std::string_view, const support::Text&, std::int32_t&, std::int32_t&) override;
    std::int16_t Lec_OuvertureSessionVitale(std::string_view, const support::Text&, std::int32_t&,
                                            std::int32_t&) override;
    std::int16_t Lec_IntroductionMstCPS(std::int32_t, std::int32_t, ByteArray&, ByteArray&, std::int32_t&,
                                        std::int32_t&) override;
    std::int16_t Lec_ControleCPS(std::int32_t, const support::Secret&, ByteArray&, ByteArray&, ByteArray&, ByteArray&,
                                 ByteArray&, std::int32_t&) override;
    std::int16_t Lec_IntroductionMstVitale(std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override;
    std::int16_t Lec_LectureVitale(std::int32_t, std::int32_t, ByteArray&, std::int32_t&, std::int32_t&) override;
    std::int16_t Lec_LectureVitaleDonneesIdentification(std::int32_t, ByteArray&, std::int32_t&,
                                                        std::int32_t&) override;
    std::int16_t Lec_FermetureSessionCPS(std::int32_t, std::int32_t&) override;
    std::int16_t Lec_FermetureSessionVitale(std::int32_t, std::int32_t&) override;
    std::int16_t Lec_InformationsAPI(std::string_view, std::int32_t&, ByteArray&, std::int32_t&) override;
    std::int16_t Lec_Dictionnaire(std::string_view, std::int32_t, std::string_view, std::string_view, ByteArray&,
                                  std::int32_t&, std::int32_t&) override;

private:
    /// Needs the lock.
    const IJNApiLec& getInstance();

    std::mutex mutex_;
    std::optional<IJNApiLec> binding_;
};

} // namespace vitale::internal
