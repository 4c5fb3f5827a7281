#pragma once

#include <QtGlobal>

namespace lantira {

// The person logged in to this copy of the program. The start-up owns it and fills it once the
// password is accepted; windows that act for the person hold it by reference and read it when
// they act, since they are built before the login ends.
struct Session
{
    qint64 userId = 0; // users.id; 0 while nobody is logged in
    bool supervisor = false;
};

} // namespace lantira
