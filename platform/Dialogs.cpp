#include "Dialogs.h"

#include <QFileDialog>

#include "Form.h"

std::string SelectPhotoFile(TForm* Owner, const std::string& Folder) {
  QString path = QFileDialog::getOpenFileName(
      Owner ? Owner->Handle() : nullptr, QStringLiteral("Open a photo"),
      QString::fromStdString(Folder),
      QStringLiteral("Photos (*.jpg *.jpeg *.jpe *.png *.JPG *.JPEG *.JPE *.PNG);;All files (*)"));
  return path.toStdString();
}
