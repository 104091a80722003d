/*
 * Lets callers obtain a shared facade without naming its concrete class.
 */
#pragma once

#include "vitale/VitaleFacade.h"

#include <memory>

namespace vitale {

class VitaleFacadeFactory {
public:
    virtual ~VitaleFacadeFactory() = default;

    virtual std::shared_ptr<VitaleFacade> create() = 0;
};

} // namespace vitale
