// The program: the application, its photo window, and the message loop until the window closes.

#include "Application.h"
#include "Resources.h"
#include "foto.h"

int main(int argc, char** argv) {
  if (!Application().Initialize(argc, argv)) return 1;
  Application().SetVersion(FileVersion);
  Application().CreateForm(Form1);
  return Application().Run();
}
