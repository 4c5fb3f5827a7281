/*
 * Defines the two login globals, which start as nobody signed in.
 */
#include "loginstate.h"

namespace lantira {

bool LoginAccepted = false;
int CurrentUserId = 0;

} // namespace lantira
