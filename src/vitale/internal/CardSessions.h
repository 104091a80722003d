#pragma once

#include "vitale/internal/ReaderLibrary.h"
#include "vitale/model/Acknowledge.h"

namespace vitale::internal {

/// The library's CPS and Vitale sessions, and what is forgotten with each. They stay open from one read to the next.
class CardSessions {
public:
    explicit CardSessions(const ReaderLibrary& library);
    CardSessions(const CardSessions&) = delete;
    ~CardSessions();

    /// 0 without a session.
    std::int32_t cpsId() const { return sessionCpsId_; }
    std::int32_t vitaleId() const { return sessionVitaleId_; }

    /// False when it was open already. A new CPS session ends the Vitale session, and is due a CPS check.
    bool openCpsSession(model::Acknowledge& ack);
    void openVitaleSession(model::Acknowledge& ack, bool flipFlop);
    void closeCpsSession();
    void closeVitaleSession();
    /// Closes both sessions and forgets nothing else.
    void release();

    /// The readers that the library was told to use, in its own bytes.
    support::Text lecteurVitale;
    support::Text lecteurCps;
    /// The outcome of the last CPS check.
    std::optional<model::CardCpsInfo> cardCps;

private:
    using Open = const decltype(IApiLec::Lec_OuvertureSessionCPS)*;
    using Close = const decltype(IApiLec::Lec_FermetureSessionCPS)*;
    /// Gives the library's return code.
    std::int32_t begin(std::int32_t& id, Open open);
    /// False when there was no session.
    bool end(std::int32_t& id, Close close);

    const ReaderLibrary& library_;
    const support::Text appliAppelante_;
    std::int32_t sessionCpsId_ = 0;
    std::int32_t sessionVitaleId_ = 0;
    /// The sessions whose closing failed, which the library may still hold.
    std::vector<std::pair<Close, std::int32_t>> unclosed_;
};

} // namespace vitale::internal
