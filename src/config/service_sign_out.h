#pragma once
// Whether the service ended the player's sign-in, kept in the data folder (signed_out.json) so
// that a restart still asks the player to sign in again. Written durably and atomically; a
// missing or damaged record means "not signed out by the service". Each call touches the disk:
// callers make it without holding the shared state's lock.

// True when the record says the service signed the player out.
bool load_service_sign_out();

// The service signed the player out: remembered until `forget_service_sign_out`.
void remember_service_sign_out();

// The player signed in again (or signed out themselves): the record goes.
void forget_service_sign_out();
