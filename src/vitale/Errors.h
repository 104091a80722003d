#pragma once

#include "support/CardMessages.h"

/// Messages for the user.
namespace vitale::Errors {

using support::cardMessages::INIT_ERROR;
using support::cardMessages::NO_CARD;
using support::cardMessages::NO_PIN_ERROR;
using support::cardMessages::NO_READER;
using support::cardMessages::PIN_ERROR;

} // namespace vitale::Errors
