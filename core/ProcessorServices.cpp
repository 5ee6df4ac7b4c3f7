/*
 * Hands out one process-wide table of makers, built on first call.
 */
#include "core/ProcessorServices.h"

namespace vh
{

ProcessorServices& processorServices() noexcept
{
    static ProcessorServices services;
    return services;
}

} // namespace vh
