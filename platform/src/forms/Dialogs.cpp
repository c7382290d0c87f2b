/*
 * Passes a message to the application's backend under its title, throwing if no backend has been
 * connected yet.
 */
#include "platform/Dialogs.h"

#include "Backend.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"

void ShowMessage(const AnsiString& text) {
  platform::Backend* backend = Application->Backend();
  if (backend == nullptr) throw Exception("Cannot show a message: the application is not initialised");
  backend->RunMessage(Application->Title().c_str(), std::string(text.View()));
}
