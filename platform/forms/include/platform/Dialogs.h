#pragma once

#include "platform/AnsiString.h"

// Shows `text` in a modal message dialog with one OK button, captioned with the application's
// title, and returns when the user has dismissed it.
void ShowMessage(const AnsiString& text);
