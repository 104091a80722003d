#include "vitale/internal/JNApiLec.h"

#include "support/Log.h"
#include "vitale/internal/Charsets.h"
#include "vitale/internal/SystemUtils.h"

namespace vitale::internal {
namespace {

const support::Logger logger{"fr.dizirizadev.vitale.internal.JNApiLec"};

void clampToArea(std::int32_t& reported, std::size_t capacity) {
    const std::int32_t clamped = std::clamp(reported, 0, static_cast<std::int32_t>(capacity));
    if (clamped != reported)
        logger.warn("The reader library reports a size of {} for an area of {}", reported, capacity);
    reported = clamped;
}

/// A text argument for the length of one call; a null pointer by default. Wiped afterwards, as it may be a PIN.
class NativeText {
public:
    NativeText() = default;
    explicit NativeText(std::string_view text) : bytes_(encodeWindows1252(text)) {}
    /// Already in the library's encoding, and ended by a NUL.
    explicit NativeText(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    NativeText(const NativeText&) = delete;
    ~NativeText() { support::wipe(bytes_.data(), bytes_.size()); }

    operator const char*() const { return bytes_.empty() ? nullptr : bytes_.data(); }

private:
    std::vector<char> bytes_;
};

/// Zero-filled memory for the length of one call, then copied to `output`: whole, or up to the reported `length`.
class NativeArea {
public:
    explicit NativeArea(ByteArray& output, std::int32_t* length = nullptr)
        : output_(output), length_(length), memory_(output.getBytes().size() + MARGIN) {}
    NativeArea(const NativeArea&) = delete;
    ~NativeArea() {
        const std::size_t size = output_.getBytes().size();
        if (length_)
            clampToArea(*length_, size);
        output_.setBytes(memory_, length_ ? *length_ : static_cast<std::int32_t>(size));
    }

    operator char*() { return memory_.data(); }

private:
    // The library is not told the size of a fixed field, and may end a full one with a NUL.
    static constexpr std::size_t MARGIN = 64;

    ByteArray& output_;
    std::int32_t* length_;
    std::vector<char> memory_;
};

NativeText optionalText(const support::Text& text) {
    return text ? NativeText(*text) : NativeText();
}

/// Bytes that came from the library go back to it as they are.
NativeText optionalBytes(const support::Text& bytes) {
    if (!bytes)
        return NativeText();
    std::vector<char> ended(bytes->begin(), bytes->end());
    ended.push_back('\0');
    return NativeText(std::move(ended));
}

NativeText folder(std::string_view modulePath) {
    constexpr char separator = std::filesystem::path::preferred_separator;
    if (modulePath.empty() || modulePath.ends_with(separator))
        return NativeText(modulePath);
    return NativeText(std::string(modulePath) + separator);
}

} // namespace

const IJNApiLec& JNApiLec::getInstance() {
    if (!binding_)
        binding_ = SystemUtils::declarationInstance();
    return *binding_;
}

std::int16_t JNApiLec::Lec_ListeLecteurs(std::string_view modulePath, ReaderTable& listeLecteurs,
                                         std::int32_t& iNbLecteurs, std::int32_t& iCodeCompl) {
    const std::lock_guard lock(mutex_);
    // The call takes no capacity: a library that found more readers than it may report must not write past the area.
    std::array<InfosLecteur, 32> area{};
    const std::int16_t result =
        getInstance().Lec_ListeLecteurs(folder(modulePath), area.data(), &iNbLecteurs, &iCodeCompl);
    std::copy_n(area.begin(), listeLecteurs.size(), listeLecteurs.begin());
    clampToArea(iNbLecteurs, listeLecteurs.size());
    return result;
}

std::int16_t JNApiLec::Lec_InitLecteurs(std::string_view modulePath, const support::Text& lecteurVitale,
                                        const support::Text& lecteurCps, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_InitLecteurs(folder(modulePath), optionalBytes(lecteurVitale), optionalBytes(lecteurCps),
                                          &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_OuvertureSessionCPS(std::string_view modulePath, const support::Text& appliAppelante,
                                               std::int32_t& sessionCpsId, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_OuvertureSessionCPS(folder(modulePath), optionalText(appliAppelante), &sessionCpsId,
                                                 &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_OuvertureSessionVitale(std::string_view modulePath, const support::Text& appliAppelante,
                                                  std::int32_t& sessionVitaleId, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_OuvertureSessionVitale(folder(modulePath), optionalText(appliAppelante), &sessionVitaleId,
                                                    &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_IntroductionMstCPS(std::int32_t sessionCpsId, std::int32_t tempAttente,
                                              ByteArray& baCodeCivilite, ByteArray& baNomPatronymique,
                                              std::int32_t& iEtatCarte, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_IntroductionMstCPS(sessionCpsId, tempAttente, NativeArea(baCodeCivilite),
                                                NativeArea(baNomPatronymique), &iEtatCarte, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_ControleCPS(std::int32_t sessionCpsId, const support::Secret& codePin,
                                       ByteArray& finValidite, ByteArray& identAppli, ByteArray& typeCarte,
                                       ByteArray& pcPresentPINCode, ByteArray& categorie, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_ControleCPS(sessionCpsId, NativeText(codePin.reveal()), NativeArea(finValidite),
                                         NativeArea(identAppli), NativeArea(typeCarte), NativeArea(pcPresentPINCode),
                                         NativeArea(categorie), &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_IntroductionMstVitale(std::int32_t sessionVitaleId, std::int32_t tempAttente,
                                                 std::int32_t& psEtatCarte, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_IntroductionMstVitale(sessionVitaleId, tempAttente, &psEtatCarte, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_LectureVitale(std::int32_t sessionVitaleId, std::int32_t sessionCpsId,
                                         ByteArray& baDonneesSortie, std::int32_t& iLgDonnee,
                                         std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_LectureVitale(sessionVitaleId, sessionCpsId, NativeArea(baDonneesSortie, &iLgDonnee),
                                           &iLgDonnee, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_LectureVitaleDonneesIdentification(std::int32_t sessionVitaleId, ByteArray& baDonneesSortie,
                                                              std::int32_t& iLgDonnee, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_LectureVitaleDonneesIdentification(
        sessionVitaleId, NativeArea(baDonneesSortie, &iLgDonnee), &iLgDonnee, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_FermetureSessionCPS(std::int32_t sessionCpsId, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_FermetureSessionCPS(sessionCpsId, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_FermetureSessionVitale(std::int32_t sessionVitaleId, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_FermetureSessionVitale(sessionVitaleId, &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_InformationsAPI(std::string_view modulePath, std::int32_t& pusLgInformations,
                                           ByteArray& baDonneesSortie, std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_InformationsAPI(folder(modulePath), &pusLgInformations,
                                             NativeArea(baDonneesSortie, &pusLgInformations), &pusCodeErreur);
}

std::int16_t JNApiLec::Lec_Dictionnaire(std::string_view modulePath, std::int32_t tableCode, std::string_view code,
                                        std::string_view periode, ByteArray& libelle, std::int32_t& libelleSize,
                                        std::int32_t& pusCodeErreur) {
    const std::lock_guard lock(mutex_);
    return getInstance().Lec_Dictionnaire(folder(modulePath), tableCode, NativeText(code), NativeText(periode),
                                          NativeArea(libelle, &libelleSize), &libelleSize, &pusCodeErreur);
}

} // namespace vitale::internal
