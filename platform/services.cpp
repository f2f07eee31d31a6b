/*
 * One shared set, made on the first call with every pointer null.
 */
#include "platform/services.h"

namespace platform {

services& installed()
{
    static services set;
    return set;
}

}  // namespace platform
