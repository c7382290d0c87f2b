/*
 * Passes the text to the global Application, which must be initialised first.
 */
#include "platform/Dialogs.h"

#include "platform/TApplication.h"

void ShowMessage(const AnsiString& text) { Application->ShowMessageText(text); }
