/*
 * Declares a form whose two button handlers build small tables of floats, and the two functions
 * that turn such a table into text and show it.
 */
#pragma once

#include "platform/TButton.h"
#include "platform/TClassInfo.h"
#include "platform/TForm.h"

class TForm1 : public TForm {
  DECLARE_CLASS_INFO()

 public:  // published: bound by name from the window description
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);

 public:
  explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;

void ShowArray(int count, float* values);
void ShowArray2D(int rows, float* values);
