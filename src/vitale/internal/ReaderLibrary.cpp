#include "vitale/internal/ReaderLibrary.h"

#include "support/Log.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/Charsets.h"
#include "vitale/internal/VitaleXmlMapper.h"

namespace vitale::internal {
namespace {

using model::CodeErreur;

const support::Logger logger{"fr.dizirizadev.vitale.internal.ReaderLibrary"};

constexpr std::int32_t INFORMATION_AREA = 100'000;
constexpr std::int32_t INFORMATION_LENGTH = 640;
constexpr std::int32_t LABEL_AREA = 128;

} // namespace

std::vector<model::CardReaderInfo> ReaderLibrary::listReaders() const {
    IApiLec::ReaderTable table;
    std::int32_t count = 0;
    std::int32_t detail = 0;
    if (const std::int32_t result = api.call(IApiLec::Lec_ListeLecteurs, folder(), table, count, detail); result != 0)
        throw VitaleException("Impossible de détecter les lecteurs", result);
    std::vector<model::CardReaderInfo> readers;
    // The count is clamped to the table; a library that counts more than it describes leaves zeros in the rest.
    for (const InfosLecteur& record : std::span(table).first(static_cast<std::size_t>(count))) {
        if (model::CardReaderInfo reader = record.toCardReaderInfo(); !reader.resource.empty())
            readers.push_back(std::move(reader));
    }
    if (readers.size() != static_cast<std::size_t>(count))
        logger.warn("The reader library counts {} readers and names {}", count, readers.size());
    if (readers.empty())
        throw VitaleException(CodeErreur::ERR_LEC_NON_DETECT);
    return readers;
}

model::InformationAPI ReaderLibrary::readInformation() const {
    ByteArray xml(INFORMATION_AREA);
    std::int32_t length = INFORMATION_LENGTH;
    std::int32_t detail = 0;
    if (const std::int32_t result = api.call(IApiLec::Lec_InformationsAPI, folder(), length, xml, detail);
        result != 0) {
        logger.warn("Api non trouvé ({})", result);
        throw VitaleException("", result);
    }
    try {
        return VitaleXmlMapper::readInformation(xml.getBytes());
    } catch (const support::Error& failure) {
        logger.error("{}", support::describe(failure));
        throw VitaleException(failure.what(), CodeErreur::ERR_LOGICIEL);
    }
}

support::Text ReaderLibrary::getDictionnaireLibelle(std::int32_t tableCode, const std::string& code,
                                                    std::int32_t position) const {
    std::string_view key = code;
    std::string_view periode;
    // The wording of a period depends only on whether it is the first of its list.
    if (tableCode == model::Dictionnaire::TABLE_DROIT)
        periode = std::exchange(key, position == 0 ? "1" : "2");

    ByteArray label(LABEL_AREA);
    std::int32_t length = LABEL_AREA;
    std::int32_t detail = 0;
    // The code is part of the patient's cover.
    const std::string_view shownKey = logger.isEnabled(support::LogLevel::Trace) ? key : support::MASK;
    std::int32_t result = 0;
    try {
        result = api.call(IApiLec::Lec_Dictionnaire, folder(), tableCode, key, periode, label, length, detail);
    } catch (const VitaleException& failure) {
        // A library without a dictionary still reads cards: only the labels are missing.
        logger.warn("Dictionnaire non trouvé pour la table {} et le code {} : {}", tableCode, shownKey,
                    support::describe(failure));
        return std::nullopt;
    }
    if (result != 0) {
        logger.warn("Dictionnaire non trouvé pour la table {} et le code {} ({})", tableCode, shownKey, result);
        return std::nullopt;
    }
    return decode(label.getBytes(), Charset::ISO_8859_1);
}

} // namespace vitale::internal
