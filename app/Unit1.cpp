#include "Unit1.h"

#include "platform/Dialogs.h"
#include "platform/FloatToStr.h"

BEGIN_PUBLISHED(TForm1, TForm)
  PUBLISHED_FIELD(Button1)
  PUBLISHED_FIELD(Button2)
  PUBLISHED_METHOD(Button1Click)
  PUBLISHED_METHOD(Button2Click)
END_PUBLISHED(TForm1)

TForm1* Form1;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

void ShowArray(int count, float* values) {
  AnsiString text = "tablica:\n";
  for (int i = 0; i < count; i++) text += FloatToStr(values[i]) + " ";
  ShowMessage(text);
}

void ShowArray2D(int rows, float* values) {
  AnsiString text = "tablica:\n";
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < 3; j++) text += FloatToStr(values[i * 3 + j]) + " ";
    text += "\n";
  }
  ShowMessage(text);
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  const float contents[5] = {0, 1, 2, 3, 4};
  float table[5];
  for (int i = 0; i < 5; i++) table[i] = contents[i];
  ShowArray(5, table);
  ShowArray(5, table);

  float* dynamic = new float[5];
  for (int i = 0; i < 5; i++) dynamic[i] = static_cast<float>(i);
  ShowArray(5, dynamic);
  delete[] dynamic;
}

void TForm1::Button2Click(TObject* /*Sender*/) {
  const float contents[2][3] = {{0, 1, 2}, {1, 2, 3}};
  float table[2][3];
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) table[i][j] = contents[i][j];
  ShowArray2D(2, &table[0][0]);

  // The same table again, as rows allocated one by one: filled, then given back, rows first.
  // ShowArray2D takes rows laid end to end, so this one is not shown.
  float** rows = new float*[2];
  for (int i = 0; i < 2; i++) {
    rows[i] = new float[3];
    for (int j = 0; j < 3; j++) rows[i][j] = static_cast<float>(i + j);
  }
  for (int i = 0; i < 2; i++) delete[] rows[i];
  delete[] rows;
}
