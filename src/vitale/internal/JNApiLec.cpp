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

Native<native::Area>::Native(ByteArray& output, std::int32_t* length)
    : output_(output), length_(length), memory_(output.getBytes().size() + MARGIN) {}

Native<native::Area>::~Native() {
    const std::size_t size = output_.getBytes().size();
    if (length_)
        clampToArea(*length_, size);
    output_.setBytes(memory_, length_ ? *length_ : static_cast<std::int32_t>(size));
}

Native<native::Readers>::~Native() {
    std::copy_n(area_.begin(), table_.output.size(), table_.output.begin());
    clampToArea(table_.length, table_.output.size());
}

const IJNApiLec& JNApiLec::getInstance() {
    if (!binding_)
        binding_ = SystemUtils::declarationInstance();
    return *binding_;
}

IJNApiLec::Symbol IJNApiLec::symbol(const char* name) const {
    // Calls come in runs of one function (the labels of a card): the last one found is kept last, and looked at first.
    for (auto known = found_.rbegin(); known != found_.rend(); ++known) {
        if (known->first == name) {
            std::iter_swap(known, found_.rbegin());
            return found_.back().second;
        }
    }
    const Symbol found = library_.function<Symbol>(name);
    if (!found)
        throw VitaleException(std::string("Fonction absente de la librairie api_lec - ") + name,
                              model::CodeErreur::ERR_INCONNUE);
    found_.emplace_back(name, found);
    return found;
}

} // namespace vitale::internal
