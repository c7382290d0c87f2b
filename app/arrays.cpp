// The program's entry routine.
#include "Unit1.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"

int main() {
  try {
    Application->Initialize();
    Application->CreateForm<TForm1>(&Form1);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
    return 1;  // a failed start is not a success
  }
  return 0;
}
