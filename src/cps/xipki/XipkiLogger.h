#pragma once

#include "support/Log.h"

namespace cps {

/// The log of the PKCS#11 calls themselves, which are traced one by one. No PIN is ever handed to it.
inline const support::Logger xipkiLogger{"fr.dizirizadev.cps.xipki.XipkiLogger"};

} // namespace cps
