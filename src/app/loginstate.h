#pragma once

namespace lantira {

// Set by the login window: whether the typed password matched.
extern bool LoginAccepted;
// The users.id of the person who logged in; 0 until start-up sets it.
extern int CurrentUserId;

} // namespace lantira
