/*
 * A function-local static runs the registration once, at the first call of ensureResources().
 */
#include "uiresources.h"

#include <QtGlobal>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerResources() { Q_INIT_RESOURCE(resources); }

namespace lantira {

void ensureResources()
{
    static const bool done = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace lantira
