#pragma once
// Signing out at the user's asking, the same from the settings' "Disconnect" and the sign-in
// screen's "Sign out". Runs on the GUI thread with the state locked by the frame.

#include "app/app.h"

// Forgets the token and the account, removes the stored token off the GUI thread, and hands the
// sync job a client without a token.
void disconnect(App& app, AppState& state);
