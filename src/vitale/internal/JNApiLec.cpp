#include "vitale/internal/JNApiLec.h"

#include "support/Log.h"
#include "vitale/VitaleException.h"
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

} // namespace

Native<native::Text>::Native(LibraryBytes bytes) {
    if (bytes.bytes) {
        bytes_.assign(bytes.bytes->begin(), bytes.bytes->end());
        bytes_.push_back('\0');
    }
}

Native<native::Text>::Native(ModuleFolder folder) : Native(folder.path) {
    constexpr char separator = std::filesystem::path::preferred_separator;
    if (!folder.path.empty() && !folder.path.ends_with(separator))
        bytes_.insert(bytes_.end() - 1, separator);
}

OutputArea::OutputArea(ByteArray& output) : output_(output), memory_(output.getBytes().size() + MARGIN) {}

void OutputArea::copyBack() {
    output_.setBytes(memory_, static_cast<std::int32_t>(output_.getBytes().size()));
}

void OutputArea::copyBack(std::int32_t& reported) {
    clampToArea(reported, output_.getBytes().size());
    output_.setBytes(memory_, reported);
}

void ReaderArea::copyBack(std::int32_t& count) {
    std::copy_n(area_.begin(), table_.size(), table_.begin());
    clampToArea(count, table_.size());
}

const IJNApiLec& JNApiLec::getInstance() {
    if (!binding_)
        binding_ = SystemUtils::declarationInstance();
    return *binding_;
}

IJNApiLec::Symbol IJNApiLec::symbol(const char* name) const {
    const auto known = std::ranges::find(found_, name, &std::pair<const char*, Symbol>::first);
    if (known != found_.end())
        return known->second;
    const Symbol found = library_.function<Symbol>(name);
    if (!found)
        throw VitaleException(std::string("Fonction absente de la librairie api_lec - ") + name,
                              model::CodeErreur::ERR_INCONNUE);
    found_.emplace_back(name, found);
    return found;
}

} // namespace vitale::internal
