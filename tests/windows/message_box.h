#pragma once
// A message box as a user meets it: found by its title among the top-level windows, read, and
// closed with its button.

#include <windows.h>

#include <string>
#include <vector>

// The message box with this title, of any process; null when none is open.
HWND find_message_box(const wchar_t* title);

// The texts of its controls (the message and the buttons' labels), in order.
std::vector<std::wstring> control_texts(HWND dialog);

// Presses its OK button.
void press_ok(HWND message_box);
