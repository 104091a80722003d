/*
 * Turns a JSON description into the hardware that the simulated library serves, and scripts its
 * faults and changes. `refresh` reads the file that an environment variable names, `load` lays it
 * over DEFAULTS, and `toHardware` builds the readers and cards from the result. From then on
 * `faultFor` counts the calls by function name, and `applyChanges` uses that count to patch the
 * JSON and rebuild the hardware. For one call the order is therefore `refresh`, `faultFor`,
 * `applyChanges`.
 */
#include "Description.h"

#include "CodePage.h"
#include "DefaultCard.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <pugixml.hpp>
#include <sstream>

namespace reader_simulator {
namespace {

using nlohmann::json;

// Holds the members that `toHardware` reads with `at`: without them here, a file that leaves one
// out would make the load throw.
constexpr std::string_view DEFAULTS = R"({
    "version": "6.10",
    "readers": [{"name": "Lecteur Vitale simule", "card": "vitale"}, {"name": "Lecteur CPS simule", "card": "cps"}],
    "cps": {"serial": "1", "pin": "1234", "name": "DURAND", "civility": "22", "type": "00", "expires": "31122030",
            "wrongPins": 0, "state": 0},
    "vitale": {"state": 0},
    "waitMs": 0
})";

Card toCard(const json& kind) {
    static const std::map<json, Card> KINDS{
        {nullptr, Card::NONE}, {"vitale", Card::VITALE}, {"cps", Card::CPS}, {"other", Card::OTHER}};
    // Throws for a kind outside the table. Null, which `toHardware` also passes for a reader
    // without "card", means an empty reader.
    return KINDS.at(kind);
}

std::string serialise(const pugi::xml_document& document) {
    std::ostringstream out;
    // The default parse drops the XML declaration, so pugixml writes one of its own, which names
    // ISO-8859-1 in step with the bytes.
    document.save(out, "", pugi::format_raw, pugi::encoding_latin1);
    return out.str();
}

Hardware::Vitale toVitale(const json& card, const std::filesystem::path& folder) {
    const std::string xml = card.contains("file") ? platform::readFile(folder / card["file"].get<std::string>())
                                                  : toWindows1252(DEFAULT_CARD);
    Hardware::Vitale vitale{.xml = xml, .identificationXml = xml, .state = card.at("state")};

    // A broken document is served as it is.
    if (pugi::xml_document document; document.load_buffer(xml.data(), xml.size())) {
        // The serial goes in before the covers are cut, so that both documents carry it.
        if (card.contains("serial")) {
            const std::string serial = card["serial"];
            document.document_element().child("tech").child("numSerie").text() = serial.c_str();
            vitale.xml = serialise(document);
        }
        // Under each beneficiary only `ident` stays: the default card loses `amo` and `mutuelle`
        // but keeps `tech`. The nodes are all selected before the first is removed.
        for (const pugi::xpath_node& cover : document.select_nodes("/*/listeBenef/*/*[not(self::ident)] | /*/e112"))
            cover.parent().remove_child(cover.node());
        vitale.identificationXml = serialise(document);
    }
    return vitale;
}

std::string toInformation(const std::string& version) {
    return "<informationsAPI><apiLecVitale><version>" + version +
           "</version><tableLibVitale>1.0</tableLibVitale><tableLibOrgDest>1.0</tableLibOrgDest>"
           "<tableHab>1.0</tableHab></apiLecVitale></informationsAPI>";
}

Hardware toHardware(const json& description, const std::filesystem::path& folder) {
    std::vector<Hardware::Reader> readers;
    for (const json& reader : description.at("readers"))
        readers.push_back({toWindows1252(reader.at("name").get<std::string>()), toCard(reader.value("card", json()))});
    const json& cps = description.at("cps");
    return {.information = description.value("information", toInformation(description.at("version"))),
            .readers = readers,
            .cps = {cps.at("serial"), cps.at("pin"), cps.at("name"), cps.at("civility"), cps.at("type"),
                    cps.at("expires"), cps.at("wrongPins"), cps.at("state")},
            .vitale = toVitale(description.at("vitale"), folder),
            .waitMs = description.at("waitMs")};
}

template <class T>
std::optional<T> optionalMember(const json& object, const char* name) {
    return object.contains(name) ? std::optional(object[name].get<T>()) : std::nullopt;
}

bool names(const json& member, std::string_view function) {
    return member.get_ref<const std::string&>() == function;
}

} // namespace

bool Description::refresh() {
    const std::string path = platform::environmentVariable("ORVALA_READER_SIMULATOR").value_or("");
    if (loaded_ && path == path_ && (path.empty() || platform::fileIdentity(platform::toPath(path)) == identity_))
        return false;

    // Cleared first: if opening or parsing throws below, the next call tries again instead of
    // taking the old hardware as current.
    loaded_ = false;
    path_ = path;
    json written = json::object();
    if (!path.empty()) {
        std::FILE* const file = platform::openForReading(platform::toPath(path));
        if (!file)
            throw std::runtime_error("cannot open " + path);
        file_.reset(file, std::fclose);
        identity_ = platform::fileIdentity(platform::toPath(path));
        written = json::parse(file);
    }
    load(written);
    loaded_ = true;
    return true;
}

void Description::load(const json& written) {
    current_ = json::parse(DEFAULTS);
    // Objects merge member by member, null removes a member, and an array replaces the old one
    // whole. Changing only the PIN keeps the name DURAND, but a file that gives "readers" must
    // list them all.
    current_.merge_patch(written);
    hardware_ = toHardware(current_, std::filesystem::path(path_).parent_path());
    faults_ = current_.value("faults", json::array());
    changes_ = current_.value("changes", json::array());
    journal_ = current_.value("journal", "");
    pinChecks_ = current_.value("pinChecks", "");
    calls_.clear();
}

Fault Description::faultFor(std::string_view function) {
    const long call = ++calls_[std::string(function)];
    for (const json& fault : faults_) {
        const long skipped = fault.value("skip", 0L);
        // With "skip" 2 and "times" 3, calls 3, 4 and 5 fail. Without "times" the limit is the
        // call number itself, so the fault lasts. The first match wins.
        if (names(fault.at("function"), function) && call > skipped && call - skipped <= fault.value("times", call))
            return {optionalMember<long>(fault, "code"), optionalMember<int>(fault, "length")};
    }
    return {};
}

bool Description::applyChanges(std::string_view function) {
    bool changed = false;
    for (const json& change : changes_) {
        // Equality makes a change happen once per load. `find` relies on `faultFor` having counted
        // this call.
        if (names(change.at("after"), function) && calls_.find(function)->second == change.value("call", 1L)) {
            current_.merge_patch(change.at("set"));
            changed = true;
        }
    }
    if (changed)
        hardware_ = toHardware(current_, std::filesystem::path(path_).parent_path());
    return changed;
}

} // namespace reader_simulator
